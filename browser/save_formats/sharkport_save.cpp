// SharkPort and X-Port saves.
#include <cstring>

#include "browser/save_formats/unpacked_save.h"

int readSharkPortSave(const uint8_t* data, size_t size, UnpackedSave& out) { return kSaveErrFormat; }
