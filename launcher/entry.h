// The program's entry: the console starts it with the start path as its
// first argument. Never returns.
#pragma once

int kestreluxMain(int argc, char** argv);
