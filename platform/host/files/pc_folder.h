// Entries that are PC files under a device folder: the operations the PC
// folder devices, the folder card and the folder disk's partitions share.
// Every path is opened beneath the device folder (node.root), never
// through a link that leaves it.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/files/storage_nodes.h"


namespace storage {

// The space a file may still take on a node's device, in bytes (-1: no limit).
using SpaceLeft = int64_t (*)(const Node& node);

// Opens the PC file of the node: `createsPcFile` when kFioCreate makes the
// PC file (the card makes its entry first), `created` when the caller made
// it already. Only a regular file is opened.
int pcOpenFile(Node& node, int flags, OpenFile& out, bool createsPcFile, bool created);
int pcRead(OpenFile& f, void* buffer, int size);
// Writes at the file's position. With `space`, the bytes the file grows by,
// in whole units of `unit`, must fit what is left (measured once per file).
int pcWrite(OpenFile& f, const void* buffer, int size, SpaceLeft space, int64_t unit);
int64_t pcSeek(OpenFile& f, int64_t offset, int whence);
// Closes the PC file; `stamp` sets a written file's time from the console's
// clock. An error when what was written may not be stored.
int pcClose(OpenFile& f, bool stamp);
int pcRemove(Node& node);
// With `space`, a new folder needs `need` bytes of it.
int pcMakeFolder(Node& node, SpaceLeft space, int64_t need);
int pcRemoveFolder(Node& node);
int pcRename(Node& from, Node& to);
int pcList(Node& node, std::vector<DirItem>& items);

// The common opening steps of a node's open: a change on a read-only
// device is refused, and a create or a cut is a kill point.
int pcBeginOpen(const Node& node, int flags);

}  // namespace storage
