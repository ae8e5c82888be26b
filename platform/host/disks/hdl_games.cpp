// The console's game services on the hard-disk image: the disc image's
// console path becomes its PC file, and a game's data a disc read through
// the partition table.
#include "platform/hdl_games.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/fileio.h"
#include "platform/host/disks/disc_hold.h"
#include "platform/host/disks/disc_image.h"
#include "platform/host/disks/hdl_install_host.h"
#include "platform/host/files/storage_host.h"
#include "platform/host/disks/disks.h"
#include "platform/host/system/iop_host.h"

using namespace storage;

namespace {

// Open game discs, indexed by the handle that hdlGameOpen returns. A null slot is free, so at most
// four games can be open at once.
constexpr int kOpenGames = 4;
std::unique_ptr<discs::SectorSource> gGames[kOpenGames];

bool diskReady() { return iopDeviceReady(IopDevice::Hdd); }

}  // namespace

int hdlProbeDisc(const char* path, HdlDiscInfo* out) {
  if (!path || !out) return kFioErrInvalid;
  // The result is zeroed first, so any failure below leaves it empty. snprintf cuts the startup
  // name to the field's size.
  memset(out, 0, sizeof *out);
  const std::string pc = storageHostPcPath(path);
  if (pc.empty()) return kFioErrNotFound;
  std::string why;
  std::unique_ptr<discs::SectorSource> disc = discs::openDiscFile(pc, why);
  if (!disc) return kFioErrIo;
  HdlDisc info;
  int r = hdlReadDisc(*disc, info);
  if (r < 0) return r;
  snprintf(out->startup, sizeof out->startup, "%s", info.startup.c_str());
  out->bytes = info.bytes;
  out->cd = disc->isCd() ? 1 : 0;
  return 0;
}

int hdlInstallDisc(const char* path, const char* title, HdlInstallStep step, void* context, HdlInstallOutcome* out) {
  if (!path || !title || !out) return kFioErrInvalid;
  memset(out, 0, sizeof *out);
  if (!diskReady()) return kFioErrNoDevice;
  GameInstall job;
  job.source = storageHostPcPath(path);
  if (job.source.empty()) return kFioErrNotFound;
  job.title = title;
  // The wrapper passes context through and treats a nonzero return from step as a request to go
  // on. It captures by reference, and both job and the lambda are local to this call.
  if (step) job.progress = [&](uint64_t done, uint64_t total) { return step(context, done, total) != 0; };
  int r = imageInstallGame(job);
  snprintf(out->partition, sizeof out->partition, "%s", job.partition.c_str());
  out->needMb = (uint32_t)job.needMb;
  out->freeMb = (uint32_t)job.freeMb;
  // Called whatever the install returned, after the partition name and sizes have been copied out.
  imagePfsChanged();
  // The install's own cancel code is reported as the public kHdlInstallCancelled; every other code
  // passes through unchanged.
  return r == kHdlCancelled ? kHdlInstallCancelled : r;
}

int hdlGameOpen(const char* partition, uint64_t* sectors) {
  if (!partition || !sectors) return kFioErrInvalid;
  if (!diskReady()) return kFioErrNoDevice;
  // The first empty slot becomes the handle; when all four slots are taken, the open fails.
  int slot = 0;
  while (slot < kOpenGames && gGames[slot]) ++slot;
  if (slot == kOpenGames) return kFioErrTooManyOpen;
  int r = imageGameDisc(partition, gGames[slot]);
  if (r < 0) return r;
  *sectors = gGames[slot]->sectorCount();
  return slot;
}

int hdlGameRead(int handle, uint64_t sector, uint32_t count, void* out) {
  // A handle that is out of range or belongs to a closed slot is refused as a bad descriptor
  // before any read.
  if (handle < 0 || handle >= kOpenGames || !gGames[handle] || !out) return kFioErrBadDescriptor;
  return gGames[handle]->readSectors(sector, count, static_cast<uint8_t*>(out));
}

void hdlGameClose(int handle) {
  // Out-of-range handles are ignored. Resetting the slot frees the source and makes the slot
  // available again.
  if (handle >= 0 && handle < kOpenGames) gGames[handle].reset();
}

int hdlGameToDrive(const char* partition) {
  // A null partition releases the held disc, even when the disk is not ready.
  if (!partition) {
    discImageHold(nullptr);
    return 0;
  }
  if (!diskReady()) return kFioErrNoDevice;
  std::unique_ptr<discs::SectorSource> disc;
  int r = imageGameDisc(partition, disc);
  if (r < 0) return r;
  discImageHold(std::move(disc));
  return 0;
}
