// Launch paths: executable files on every device, the disc's own program,
// and the built-in MISC commands; the hand-off to the loader program.
#pragma once

void launchPath(const char* path);
// The power-off follow-up the launcher loop runs when the delay expires.
void launchPowerOffFollowUp();
// 1 for a program the console runs, 0 for a path it cannot tell of, -1 for
// anything else there or nothing, kElfDamaged for a file that cannot be read.
constexpr int kElfDamaged = -2;
int isElfFile(const char* path);
int readDiscBootPath(char* out, int size);
int handOff(const char* target, const char* partition);
