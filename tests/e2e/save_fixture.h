// A card save to be replaced through the real program: the old save on mc1
// (a card image or a folder card), the new one on the stick as a backup
// folder or a PSU file, and the key scripts that paste it over the old one.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/card_types.h"

namespace e2e {

// name -> bytes, in the save's order.
using SaveFiles = std::vector<std::pair<std::string, std::string>>;

extern const std::string kSave;
extern const CardDateTime kSaveMade, kSaveNewer;
extern const SaveFiles kOldSave, kNewSave;

enum Card { kImage, kFolderCard };

// A backup folder as mcPaste leaves it on the stick: the files, and the
// attribute file recording the card's order.
void putBackup(const std::string& folder, const SaveFiles& files);
// The save as a PSU file.
std::string psu(const SaveFiles& files);
// mc1 holding the save `old` (and `filler` bytes in FILL/BIG when asked);
// an image is card1.ps2 named in console.cfg.
void putOldSave(const std::string& console, Card card, const SaveFiles& old = kOldSave, size_t filler = 0);

// The entries of a card image's folder ("" for the root) in directory order,
// with their bytes (a folder's bytes are empty).
SaveFiles imageFolder(const std::string& image, const std::string& folder);
// A folder card's folder: its files by name (the order is the index's).
SaveFiles pcFolder(const std::string& folder);
// The save on mc1, in the card's order on an image, by name on a folder card.
SaveFiles saveOnMc1(const std::string& console, Card card);

// Key scripts from the start: the backup folder mass:/kSave copied and
// mcPasted onto mc1:/, the PSU mass:/kSave.psu copied and psuPasted there
// (OK to the question whether to replace the save there), and a run that
// lists mc1:/.
std::string mcPasteBackupOntoMc1();
std::string psuPasteOntoMc1();
std::string listMc1();

}  // namespace e2e
