// The built-in texts and the active table that every text lookup reads.
#include "ui/messages.h"

#include "ui/message_table.h"

namespace {

const char* const kBuiltInTexts[kMessageCount + 1] = {
    // 0-9
    "Net Config", "Init Delay", "TIMEOUT", "Halted", "LEFT", "RIGHT", "PUSH ANY BUTTON or D-PAD",
    "Loading HDL Info Module...", "Loading HDD Modules...",
    "Loading NetFS and FTP Server Modules...",
    // 10-19
    "Valid", "Bogus", "CNF Path", "is Not Found", "MISC", "PS2Disc", "FileBrowser", "PS2Browser",
    "PS2Net", "PS2PowerOff",
    // 20-29
    "HddManager", "TextEditor", "JpgViewer", "Configure", "Load CNF--", "Load CNF++",
    "Set CNF_Path", "Load CNF", "ShowFont", "Reading SYSTEM.CNF...",
    // 30-39
    "Failed", "Powering Off Console...", "No Disc", "Detecting Disc", "Stop Disc", "auto",
    "Circle", "Cross", "Square", "Triangle",
    // 40-49
    "Failed To Save", "Saved Failed", "Saved Config", "Saved", "Failed writing", "Failed To Load",
    "Loaded Config", "SKIN SETTINGS", "Skin Path", "Apply New Skin",
    // 50-59
    "Brightness", "Edit", "Clear", "Add", "Subtract", "OK", "CANCEL", "Cancel", "Browse",
    "Change",
    // 60-69
    "Return", "Paste+Rename", "Back", "Use", "Set", "Page left/right", "Edit Title", "Left",
    "Right", "Up",
    // 70-79
    "Enter", "Choose", "RevMark", "TitleOFF", "TitleON", "Menu", "PathPad", "Exit", "View",
    "Thumb",
    // 80-89
    "List", "SlideShow", "Sel", "BackSpace", "Mark", "Cr/Lf", "Cr", "Lf", "Ins", "On",
    // 90-99
    "Off", "Open KeyBoard", "Close KB", "free", "Color", "Backgr", "Frames", "Select", "Normal",
    "Graph",
    // 100-109
    "TV mode", "Screen X offset", "Screen Y offset", "Interlace", "ON", "OFF", "Skin Settings",
    "Menu Title", "NULL", "NONE",
    // 110-119
    "DEFAULT", "Menu Frame", "Popups Opaque", "Use Default Screen Settings", "STARTUP SETTINGS",
    "Reset IOP", "Number of CNF's", "Pad mapping", "USBD IRX", "Initial Delay",
    // 120-129
    "'Default' Timeout", "USB Keyboard Used", "USB Keyboard IRX", "USB Keyboard Map",
    "CNF Path override", "USB Mass IRX", "Language File", "NETWORK SETTINGS", "IP Address",
    "Netmask",
    // 130-139
    "Gateway", "Save to", "Right D-Pad to Edit", "Button Settings", "Show launch titles",
    "Disc control", "Hide full ELF paths", "Screen Settings", "Startup Settings",
    "Network Settings",
    // 140-149
    "Copy", "Cut", "Paste", "Delete", "New Dir", "Get Size", "mcPaste", "psuPaste",
    "Name conflict for this folder", "With gamesave title",
    // 150-159
    "Undefined (Not a gamesave)", "Do you wish to overwrite it", "Pasting file", "RemainSize",
    "bytes", "Kbytes", "Current Speed", "Unknown", "RemainTime", "Written Total",
    // 160-169
    "Average Speed", "Continue transfer ?", "This file isn't an ELF", "Copied to the Clipboard",
    "Mark Files Delete ?", "deleting", "Delete Failed", "Rename Failed",
    "directory already exists", "NewDir Failed",
    // 170-179
    "Created folder", "Path", "Checking Size...", "size result", "Size test Failed", "mctype",
    "Pasting...", "Paste Failed", "pasting", "Reading HDD Information...",
    // 180-189
    "Found", "MB", "GB", "HDD Information Read", "Create", "Remove", "Rename", "Expand", "Format",
    "Creating New Partition...",
    // 190-199
    "New Partition Created", "Failed Creating New Partition", "Removing Current Partition...",
    "Partition Removed", "Failed Removing Current Partition", "Renaming Partition...",
    "Partition Renamed", "Failed Renaming Partition", "Renaming Game...", "Game Renamed",
    // 200-209
    "Failed Renaming Game", "Expanding Current Partition...", "Partition Expanded",
    "Failed Expanding Current Partition", "Formating HDD...", "HDD Formated", "HDD Format Failed",
    "Create New Partition ?", "Remove Current Partition ?", "Enter New Partition Name.",
    // 210-219
    "Rename Current Game ?", "Rename Current Partition ?", "Select New Partition Size In MB.",
    "Expand Current Partition ?", "Format HDD ?", "HDD STATUS", "CONNECTED", "FORMATED", "YES",
    "NO",
    // 220-229
    "HDD SIZE", "HDD USED", "HDD FREE", "FREE", "Raw SIZE", "Reserved for system", "Inaccessible",
    "HDL SIZE", "Info not loaded", "GAME INFORMATION",
    // 230-239
    "STARTUP", "SIZE", "TYPE: DVD GAME", "TYPE: CDGAME", "PFS SIZE", "PFS USED", "PFS FREE",
    "MENU", "Load HDL Game Info", "PS2 HDD MANAGER",
    // 240-249
    "New", "Open", "Close", "Save", "Save As", "Windows", "Free Window", "Window Not Yet Saved",
    "File Created", "Failed Creating File",
    // 250-259
    "File Opened", "Failed Opening File", "File Not Yet Saved", "File Not Yet Saved Closed",
    "File %s Closed", "File Saved", "Failed Saving File", "Enter File Name.", "Exiting Editor...",
    "Exit Without Saving ?",
    // 260-269
    "Select A File For Editing", "Close Without Saving ?", "MARK", "COPY", "CUT", "PASTE",
    "LINE UP", "LINE DOWN", "PAGE UP", "PAGE DOWN",
    // 270-279
    "HOME", "END", "INSERT", "RET CR/LF", "RET CR", "RET LF", "TAB", "SPACE", "RETURN",
    "PS2 TEXT EDITOR",
    // 280-289
    "Start: Start/Stop Slideshow", "L1/R1: Slideshow Timer", "L2/R2: Slideshow Transition",
    "Left/Right Pad: Prev/Next Picture", "Up/Down Pad: Rotate Picture", "Left Joystick: Panorama",
    "Right Joystick Vertical: Zoom", "FullScreen Mode", "Exit To Jpg Browser", "Jpg Viewer",
    // 290-298
    "Picture", "Size", "Command List", "Timer", "Transition", "Zoom", "Fade", "Zoom+Fade",
    "Font File",
    // 299-306: why an operation failed, shown after its failure message
    "no room on the device", "the device is read-only", "the source is damaged",
    "name not allowed on the device", "the save there cannot be kept", "larger than a card",
    "PS1 saves only onto PS1 cards",
    // 306
    "the destination is damaged",
    // 307: a launch target that is there but cannot be read ("... is Damaged.")
    "is Damaged",
    // 308: a size a failed operation needed ("668.0MB needed")
    "needed",
    nullptr,
};

}  // namespace

const char* gActiveMessages[kMessageCount + 1];

void setActiveMessages(const char* const* table) {
  for (int id = 0; id <= kMessageCount; ++id) gActiveMessages[id] = table[id];
}

const char* const* builtInMessages() { return kBuiltInTexts; }

void resetMessageTable() { setActiveMessages(kBuiltInTexts); }

const char* messageText(int id) {
  if (id < 0 || id >= kMessageCount) return "";
  // Lookups before the first reset still get the built-in texts.
  const char* text = gActiveMessages[id];
  return text != nullptr ? text : kBuiltInTexts[id];
}

const char* defaultMessageText(int id) {
  if (id < 0 || id >= kMessageCount) return "";
  return kBuiltInTexts[id];
}
