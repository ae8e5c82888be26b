// Launch paths: executable files on every device, the disc's own program,
// and the built-in MISC commands; the hand-off to the loader program.
#pragma once

void launchPath(const char* path);
// The power-off follow-up the launcher loop runs when the delay expires.
void launchPowerOffFollowUp();
int isElfFile(const char* path);
int readDiscBootPath(char* out, int size);
int handOff(const char* target, const char* partition);
