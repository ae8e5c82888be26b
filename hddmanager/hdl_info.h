// HDLoader game records: the client of the game-information module's remote
// server, loading a game's information into the partition table and renaming
// a game.
#pragma once

#include "hddmanager/hdd_info.h"

constexpr unsigned kHdlInfoServer = 0x0D0D0D0D;

// Binds the client to the module's server; the attempts left, or -1.
int bindHdlInfo();
bool hdlInfoBound();
// Forgets the binding (the module went away with an IOP reset).
void unbindHdlInfo();
// Loads the module when needed and binds to it; true when bound.
bool makeHdlInfoReady();

// 0 on success; -1 without calling when unbound or the name does not fit.
int HdlGetGameInfo(const char* partition, HdlGameInfo* record);
int HdlRenameGame(const char* oldName, const char* newName);
// Renames the game of one partition, whatever other games are titled.
int HdlRenameGameIn(const char* partition, const char* newName);

// Square on a game entry: loads its information (kind 1 -> 2).
int loadHdlGameInfo(int index);
// Renames the game of a kind-2 entry: the module's result, or 0 when nothing
// was done.
int renameHdlGame(int index, const char* newName);
