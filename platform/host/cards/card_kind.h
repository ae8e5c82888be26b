// One kind of card as the card service and the card's file-service device
// see it. The folder card (folder_card_kind.cpp) and the card image
// (card_image_nodes.cpp) each fill one; card_kinds.cpp picks the kind of a
// slot, so that neither service asks which kind a slot holds.
//
// The entry calls take a card path ("/BOOT/file") and answer kFioErr...
// codes; the card service turns them into its own.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/card_types.h"
#include "platform/host/files/device_kind.h"

namespace storage {

struct CardEntry;  // cards.h

struct CardKind {
  const char* name;
  bool (*present)(int port) = nullptr;
  bool (*formatted)(int port) = nullptr;
  int (*type)(int port) = nullptr;
  // Free 1024-byte clusters (8192-byte blocks on a first-generation card).
  int64_t (*freeUnits)(int port) = nullptr;
  // The file services' entry at a path of the slot (node.port is set).
  DeviceResolver resolve = nullptr;
  // A folder's entries, "." and ".." first: kFioErrNotFound when the path
  // names no folder.
  int (*listing)(int port, std::string_view folder, std::vector<CardEntry>& out) = nullptr;
  int (*makeFolder)(int port, std::string_view path) = nullptr;
  // A file, or a folder once empty; never the root.
  int (*remove)(int port, std::string_view path) = nullptr;
  int (*setInfo)(int port, std::string_view path, const CardFileInfo& info, unsigned flags) = nullptr;
};

extern const CardKind kFolderCard;  // cards/folder_card_kind.cpp
extern const CardKind kImageCard;   // cards/card_image_nodes.cpp

// The kind of the card in a slot: the last registered kind that claims the
// slot, else the card image when console.cfg names a file, else the folder.
const CardKind& cardKindAt(int port);
using CardKindClaim = bool (*)(int port);
void registerCardKind(const CardKind& kind, CardKindClaim claims);
void forgetCardKind(const CardKind& kind);

}  // namespace storage
