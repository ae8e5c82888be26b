// The manager's game entries: Install Game (a disc image from any device),
// Extract Game (an ISO on the stick or the host) and Browse Game.
#pragma once

void runInstallGame();
void runExtractGame(int index);
// The game at `index` written as "<title>.iso" into `folder` (a device
// path) through the replace helper: 0, or negative (nothing kept).
int extractGame(int index, const char* folder);
void runBrowseGame(int index);
