// The input script of headless runs: one command per line, stepped one
// frame at a time at each presented frame.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ScriptStep {
  enum Kind { Wait, Press, Hold, LStick, RStick, Kbd, Screenshot, Quit, Power } kind = Wait;
  uint16_t buttons = 0;
  long frames = 1;
  int x = 128, y = 128;
  std::string text;  // kbd bytes or screenshot name
  std::vector<std::string> keys;  // kbd: one USB-keyboard key per frame (1 byte, or ESC + code)
  int line = 0;
};

// Parses a whole script; on error returns -1 with "FILE:LINE: why" in error.
int parseScript(const std::string& text, const std::string& fileName, std::vector<ScriptStep>& out,
                std::string& error);
// Button bits by name ("cross", "up", ...), 0 when unknown.
uint16_t scriptButton(const std::string& name);
// The bytes a USB-keyboard key sends, by name ("F1", "Delete", "Enter",
// "Ctrl+R" ...; any letter case); empty when unknown.
std::string scriptKeyBytes(const std::string& name);
// USB-keyboard bytes cut into keys: ESC and the code after it are one key.
std::vector<std::string> splitKeys(const std::string& bytes);

// Walks the steps frame by frame.
class ScriptRunner {
 public:
  explicit ScriptRunner(std::vector<ScriptStep> steps) : steps_(std::move(steps)) {}
  // Applies the input of the first frame (and runs leading screenshots).
  void start();
  // The frame just presented is over: move on one frame. Returns false when
  // the script has ended (after its last command or at quit).
  bool frameDone();

 private:
  bool enterStep();  // runs instant steps; false at the end
  void applyFrameInput();
  std::vector<ScriptStep> steps_;
  size_t index_ = 0;
  long frameInStep_ = 0;
  bool ended_ = false;
};
