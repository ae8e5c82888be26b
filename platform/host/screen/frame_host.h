// The frame boundary of the virtual console: each executed queue presents a
// frame, which flushes the text trace, steps the input script, writes the
// screenshots it asks for and shows the picture in the window.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

void frameHostReset();
// Called by the graphics kit after it executed a frame's queue.
void frameHostPresented();
// Called by the graphics kit at the vertical-sync wait (window events).
void frameHostVsync();
// Flushes the trace and pending output before the run ends.
void frameHostFinish();
uint64_t frameHostCount();
// Writes the displayed picture as a PNG; 0 or -1.
int frameHostScreenshot(const std::string& path);
// Writes NAME.png into the screenshot folder (the script's screenshot command).
void frameHostScreenshotNamed(const std::string& name);
// The window's screenshot key: the displayed picture as the next free
// "kestrelux-NNNN.png" in the screenshot folder (the command line's, else
// "screenshots" beside the console folder), made with its parents when
// missing; the file's path, or "" when it could not be written.
std::string frameHostScreenshotKey();
struct ScriptStep;
int frameHostOpenTrace(const std::string& path);
void frameHostSetScript(std::vector<ScriptStep> steps);
// Every trace line also goes to `sink` while it is set (tests).
void frameHostCaptureTrace(std::vector<std::string>* sink);
