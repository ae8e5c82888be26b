/*
 * Builds save fixtures for the replace tests. It can put an old save on mc1, either inside a
 * generated card image named in console.cfg or as plain files on a folder card. It can write
 * backup folders with their attribute file, or PSU bytes, for the stick, and read either kind of
 * card back as name and byte pairs. The key scripts join fixed steps that start with kOpen and
 * move through listings by counted down presses.
 */
#include "e2e/save_fixture.h"

#include <cstring>
#include <filesystem>
#include <map>

#include "browser/save_transfer.h"
#include "common/card_image_bytes.h"
#include "e2e/run_fixture.h"
#include "platform/host/cards/card_image.h"

namespace fs = std::filesystem;

namespace e2e {

const std::string kSave = "BASLUS-20777KX";
const CardDateTime kSaveMade{0, 5, 4, 3, 2, 1, 2024};
const CardDateTime kSaveNewer{0, 6, 5, 4, 3, 2, 2025};
// OLDONLY is only in the old save, and the fill letters and DATA sizes differ, so a listing shows
// at once which save, or which mix, a card holds.
const SaveFiles kOldSave = {{"icon.sys", std::string(964, 'o')}, {"DATA", std::string(3000, 'o')}, {"OLDONLY", "gone"}};
const SaveFiles kNewSave = {{"icon.sys", std::string(964, 'n')}, {"DATA", std::string(5000, 'n')}};

namespace {

// The scripts are made at static initialisation in other files: built from
// literals, not from strings of this file.
constexpr char kOpen[] = "wait 3\npress circle\nwait 2\n";
constexpr char kCopy[] = "press r1\nwait 2\npress circle\nwait 2\n";
// From the device list (on mass:) to mc1:/.
constexpr char kToMc1[] = "press triangle\nwait 2\npress up\npress up\npress up\npress circle\nwait 2\n";
// Into mass:/, which lists .. APPS then the backup folder, or the five
// folders then the PSU files.
constexpr char kIntoStick[] = "press down\npress down\npress down\npress down\npress circle\nwait 2\n";

// The entry starts zero-filled, so a short name is zero-padded; name must be no longer than
// entryName. The record is the struct's raw bytes, dated kSaveNewer.
std::string record(const std::string& name, uint16_t attributes, uint32_t size) {
  CardFileInfo info{};
  info.created = kSaveNewer;
  info.modified = kSaveNewer;
  info.size = size;
  info.attributes = attributes;
  std::memcpy(info.entryName, name.data(), name.size());
  return std::string(reinterpret_cast<const char*>(&info), sizeof info);
}

}  // namespace

void putBackup(const std::string& folder, const SaveFiles& files) {
  // The folder record comes first, with the file count plus two, the same count psu() gives its
  // folder header; file records follow in the order of files. For example, kNewSave gives 4, then
  // 964 and 5000.
  std::string attributes = record(kSave, kCardFolderAttributes, (uint32_t)files.size() + 2);
  for (const auto& [name, data] : files) {
    writeFile(folder + "/" + name, data);
    attributes += record(name, kCardFileAttributes, (uint32_t)data.size());
  }
  writeFile(folder + "/" + kAttributeFileName, attributes);
}

std::string psu(const SaveFiles& files) {
  CardFileInfo folder{};
  folder.created = folder.modified = kSaveNewer;
  folder.attributes = kCardFolderAttributes;
  std::memcpy(folder.entryName, kSave.data(), kSave.size());
  uint8_t header[kPsuHeaderSize];
  std::string out;
  // One header buffer is reused: each header is encoded into it and appended at once.
  auto add = [&](const PsuHeader& h) {
    encodePsuHeader(h, header);
    out.append(reinterpret_cast<const char*>(header), sizeof header);
  };
  add(psuFolderHeader(folder, (uint32_t)files.size() + 2));
  add(psuDotHeader(folder, "."));
  add(psuDotHeader(folder, ".."));
  for (const auto& [name, data] : files) {
    CardFileInfo f{};
    f.created = f.modified = kSaveNewer;
    f.attributes = kCardFileAttributes;
    std::memcpy(f.entryName, name.data(), name.size());
    add(psuFileHeader(f, (uint32_t)data.size()));
    out += data + std::string((size_t)psuPadding(data.size()), '\xFF');
  }
  return out;
}

void putOldSave(const std::string& console, Card card, const SaveFiles& old, size_t filler) {
  if (card == kImage) {
    std::vector<CardImageFile> files;
    for (const auto& [name, data] : old) files.push_back({kSave + "/" + name, data, kSaveMade});
    // The filler lives in its own folder and takes up card space, so a large new save can fit only
    // where the old one was.
    if (filler) files.push_back({"FILL/BIG", std::string(filler, 'f'), kSaveMade});
    writeFile(console + "/card1.ps2", cardImageWith(files, kSaveMade));
    addToConfig(console, "mc1 = card1.ps2\n");
  } else {
    for (const auto& [name, data] : old) writeFile(console + "/mc1/" + kSave + "/" + name, data);
    if (filler) writeFile(console + "/mc1/FILL/BIG", std::string(filler, 'f'));
  }
}

SaveFiles imageFolder(const std::string& image, const std::string& folder) {
  SaveFiles out;
  storage::CardImage card;
  if (!storage::imageLoad(card, std::vector<uint8_t>(image.begin(), image.end()))) return out;
  storage::ImageLookup at;
  std::vector<std::pair<storage::ImageRef, storage::ImageEntry>> list;
  std::vector<std::string> path;
  // An empty folder name leaves the path empty, which resolves to the root.
  if (!folder.empty()) path.push_back(folder);
  if (storage::imageResolve(card, path, at) < 0 || storage::imageList(card, at.ref, list) < 0) return out;
  for (const auto& [ref, e] : list) {
    // Dot entries are skipped, and folders keep empty bytes. A failed read also gives empty bytes,
    // while a short read keeps what it got.
    if (e.name() == "." || e.name() == "..") continue;
    std::string bytes;
    if (!e.folder()) {
      bytes.assign(e.length(), '\0');
      const int got = storage::imageRead(card, ref, 0, reinterpret_cast<uint8_t*>(bytes.data()), e.length());
      bytes.resize(got < 0 ? 0 : (size_t)got);
    }
    out.emplace_back(e.name(), bytes);
  }
  return out;
}

SaveFiles pcFolder(const std::string& folder) {
  std::map<std::string, std::string> sorted;
  if (fs::is_directory(folder))
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      // Names starting with _pcsx2_ are left out, and the map sorts the rest by name. Entries that
      // are not regular files get empty bytes, and a missing folder gives an empty list.
      if (name.rfind("_pcsx2_", 0) == 0) continue;
      sorted[name] = e.is_regular_file() ? readFile(e.path().string()) : std::string();
    }
  return SaveFiles(sorted.begin(), sorted.end());
}

SaveFiles saveOnMc1(const std::string& console, Card card) {
  return card == kImage ? imageFolder(readFile(console + "/card1.ps2"), kSave) : pcFolder(console + "/mc1/" + kSave);
}

// Two downs from ".." pass APPS and land on the backup folder.
std::string mcPasteBackupOntoMc1() {
  // On "..": mcPaste (the second item), then OK to the replacement.
  return std::string(kOpen) + kIntoStick + "press down\npress down\n" + kCopy + kToMc1 +
         "press r1\nwait 2\npress down\npress circle\nwait 4\npress circle\nwait 20\n";
}

// Seven downs from ".." pass the five folders and the first file, landing on the second file.
std::string psuPasteOntoMc1() {
  // The PSU is the second file after the five folders; psuPaste is the third
  // item.
  return std::string(kOpen) + kIntoStick + repeatLines("press down", 7) + kCopy + kToMc1 +
         "press r1\nwait 2\npress down\npress down\npress circle\nwait 4\npress circle\nwait 20\n";
}

std::string listMc1() { return std::string(kOpen) + "press down\npress circle\nwait 2\n"; }

}  // namespace e2e
