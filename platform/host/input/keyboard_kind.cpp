// The USB keyboard as a file ("usbkbd:dev"): reads give its key bytes and
// its device calls go to the keyboard service.
#include "platform/host/files/device_kind.h"
#include "platform/host/files/storage_nodes.h"
#include "platform/usbkbd.h"

namespace storage {

namespace {

int openKeyboard(Node& node, int flags, OpenFile& out) {
  out.node = node;
  out.flags = flags;
  return 0;
}

int readKeyboard(OpenFile&, void* buffer, int size) { return kbdRead(static_cast<uint8_t*>(buffer), size); }

int keyboardDevctl(OpenFile&, int request, const void* data, int size) { return kbdDevctl(request, data, size); }

}  // namespace

const DeviceKind kKeyboardKind{
    .name = "USB keyboard",
    .open = openKeyboard,
    .read = readKeyboard,
    .devctl = keyboardDevctl,
};

int resolveKeyboard(Node& node, std::string_view rel) {
  node.kind = &kKeyboardKind;
  return rel == "dev" ? 0 : kFioErrNotFound;
}

}  // namespace storage
