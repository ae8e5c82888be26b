/*
 * Turns an input script into a list of steps, then plays them back one frame at a time for pad
 * port 0 and the USB keyboard. parseScript reads the whole text up front and stops at the first
 * bad line. A ScriptRunner then walks the steps: start() must be called once before frameDone(),
 * and frameDone() is called after each presented frame. The runner keeps its position in index_
 * and frameInStep_. Steps that take no frames (screenshot, power, wait 0) run at once inside
 * enterStep, and the runner sends each frame's input through hostSetPadInput and hostKbdPush.
 */
#include "platform/host/input/script.h"

#include "platform/host/system/poweroff_host.h"

#include <cstdlib>
#include <sstream>

#include "platform/host/screen/frame_host.h"
#include "platform/host/input/input_host.h"

namespace {
struct ButtonName {
  const char* name;
  uint16_t bit;
};
// Bits use the pad's button layout, 1 = held; names are matched case-sensitively.
const ButtonName kButtons[] = {
    {"select", 0x0001}, {"l3", 0x0002},     {"r3", 0x0004},     {"start", 0x0008},
    {"up", 0x0010},     {"right", 0x0020},  {"down", 0x0040},   {"left", 0x0080},
    {"l2", 0x0100},     {"r2", 0x0200},     {"l1", 0x0400},     {"r1", 0x0800},
    {"triangle", 0x1000}, {"circle", 0x2000}, {"cross", 0x4000}, {"square", 0x8000}};

bool parseCount(const std::string& s, long min, long max, long& out) {
  // An empty string is refused here because strtol would read it as 0 with end pointing at the
  // terminator; out-of-range values, including ones strtol clamps on overflow, fail the min/max
  // test.
  if (s.empty()) return false;
  char* end = nullptr;
  long v = strtol(s.c_str(), &end, 10);
  if (*end || v < min || v > max) return false;
  out = v;
  return true;
}

// "cross+up" gives 0x4000 | 0x0010 = 0x4010. An empty part, as in "cross++up", is an unknown name
// and fails, and an empty string fails through the final out != 0.
bool parseButtons(const std::string& s, uint16_t& out) {
  out = 0;
  std::stringstream ss(s);
  std::string part;
  while (std::getline(ss, part, '+')) {
    uint16_t b = scriptButton(part);
    if (!b) return false;
    out |= b;
  }
  return out != 0;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "TEXT" with \n \r \t \e \\ \" \xHH escapes.
bool parseQuoted(const std::string& rest, std::string& out, std::string& why) {
  size_t a = rest.find_first_not_of(" \t");
  if (a == std::string::npos || rest[a] != '"') {
    why = "expected a quoted text";
    return false;
  }
  out.clear();
  size_t i = a + 1;
  // The loop stops at the first unescaped quote. A backslash as the last character breaks out with
  // i at the end, which is then reported as unterminated.
  for (; i < rest.size() && rest[i] != '"'; ++i) {
    char c = rest[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= rest.size()) break;
    switch (rest[i]) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'e': out += '\x1b'; break;
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'x': {
        // The test i + 2 < size needs two digits plus at least one more character, so a \x running
        // into the end of the text counts as a bad escape.
        int h = i + 2 < rest.size() ? hexValue(rest[i + 1]) : -1;
        int l = i + 2 < rest.size() ? hexValue(rest[i + 2]) : -1;
        if (h < 0 || l < 0) {
          why = "\\x needs two hex digits";
          return false;
        }
        out += (char)(h * 16 + l);
        i += 2;
        break;
      }
      default: why = "unknown escape"; return false;
    }
  }
  if (i >= rest.size()) {
    why = "unterminated text";
    return false;
  }
  // Only spaces and tabs may follow the closing quote, because '#' comments were already cut off
  // by parseScript.
  if (rest.find_first_not_of(" \t", i + 1) != std::string::npos) {
    why = "unexpected text after the quotes";
    return false;
  }
  return true;
}

// Special keys arrive as ESC followed by a code byte, as the keyboard
// driver buffers them.
struct KeyName {
  const char* name;
  const char* bytes;
};
const KeyName kKeyNames[] = {
    {"f1", "\x1b\x01"},  {"f2", "\x1b\x02"},  {"f3", "\x1b\x03"},   {"f4", "\x1b\x04"},
    {"f5", "\x1b\x05"},  {"f6", "\x1b\x06"},  {"f7", "\x1b\x07"},   {"f8", "\x1b\x08"},
    {"f9", "\x1b\x09"},  {"f10", "\x1b\x0a"}, {"f11", "\x1b\x0b"},  {"f12", "\x1b\x0c"},
    {"escape", "\x1b\x1b"}, {"insert", "\x1b#"}, {"home", "\x1b$"},  {"pageup", "\x1b%"},
    {"delete", "\x1b&"},  {"end", "\x1b'"},     {"pagedown", "\x1b("}, {"right", "\x1b)"},
    {"left", "\x1b*"},    {"down", "\x1b+"},    {"up", "\x1b,"},      {"enter", "\n"},
    {"backspace", "\x07"}, {"tab", "\t"},        {"space", " "}};

// Names are at most 100 characters. A leading dot is refused, which also rules out "." and "..".
bool validName(const std::string& n) {
  if (n.empty() || n.size() > 100) return false;
  for (char c : n)
    if (!(isalnum((unsigned char)c) || c == '-' || c == '_' || c == '.')) return false;
  return n[0] != '.';
}
}  // namespace

std::string scriptKeyBytes(const std::string& name) {
  std::string lower;
  // Lowercasing first lets "F1" and "f1" match alike. Named keys are tried before the ctrl+ form.
  for (char c : name) lower += (char)tolower((unsigned char)c);
  for (const KeyName& k : kKeyNames)
    if (lower == k.name) return k.bytes;
  if (lower.size() == 6 && lower.compare(0, 5, "ctrl+") == 0 && lower[5] >= 'a' && lower[5] <= 'z')
    return std::string(1, (char)(lower[5] - 'a' + 1));
  return "";
}

std::vector<std::string> splitKeys(const std::string& bytes) {
  std::vector<std::string> keys;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // An ESC with a byte after it forms one two-byte key. A lone ESC at the end stays a one-byte
    // key, so every byte of the input lands in exactly one key.
    const size_t n = bytes[i] == '\x1b' && i + 1 < bytes.size() ? 2 : 1;
    keys.push_back(bytes.substr(i, n));
    i += n - 1;
  }
  return keys;
}

uint16_t scriptButton(const std::string& name) {
  for (const ButtonName& b : kButtons)
    if (name == b.name) return b.bit;
  return 0;
}

int parseScript(const std::string& text, const std::string& fileName, std::vector<ScriptStep>& out,
                std::string& error) {
  std::stringstream in(text);
  std::string line;
  int lineNo = 0;
  // On error, out keeps the steps parsed before the failing line.
  out.clear();
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string body = line;
    // A '#' starts a comment, except inside a kbd text.
    bool quoted = false;
    for (size_t i = 0; i < body.size(); ++i) {
      // Inside quotes, a backslash skips the next character, so \" does not end the quoted part
      // and a '#' after it stays text.
      if (body[i] == '\\' && quoted) { ++i; continue; }
      if (body[i] == '"') quoted = !quoted;
      if (body[i] == '#' && !quoted) { body.resize(i); break; }
    }
    std::stringstream ls(body);
    std::string cmd;
    if (!(ls >> cmd)) continue;
    std::vector<std::string> args;
    std::string why;
    ScriptStep st;
    st.line = lineNo;
    auto fail = [&](const std::string& w) {
      error = fileName + ":" + std::to_string(lineNo) + ": " + w;
      return -1;
    };
    if (cmd == "kbd") {
      st.kind = ScriptStep::Kbd;
      // The text is taken from the raw body, not from the stream tokens, so spaces inside the
      // quotes survive. The first "kbd" found is the command itself, since only whitespace can
      // come before it.
      std::string rest = body.substr(body.find("kbd") + 3);
      if (!parseQuoted(rest, st.text, why)) return fail(why);
      st.keys = splitKeys(st.text);
      st.frames = (long)st.keys.size();
      // kbd "" yields no keys and is dropped, because a zero-frame kbd step would index keys out
      // of range in applyFrameInput.
      if (st.frames == 0) continue;
      out.push_back(st);
      continue;
    }
    for (std::string a; ls >> a;) args.push_back(a);
    const long kMaxFrames = 100000000;
    if (cmd == "key") {
      st.kind = ScriptStep::Kbd;
      if (args.empty()) return fail("usage: key NAME [NAME...]");
      for (const std::string& a : args) {
        std::string bytes = scriptKeyBytes(a);
        if (bytes.empty()) return fail("unknown key \"" + a + "\"");
        st.keys.push_back(bytes);
      }
      // Each key name takes one frame, so "key up up enter" lasts three frames.
      st.frames = (long)st.keys.size();
    } else if (cmd == "wait") {
      st.kind = ScriptStep::Wait;
      if (args.size() != 1 || !parseCount(args[0], 0, kMaxFrames, st.frames))
        return fail("usage: wait N");
    } else if (cmd == "press" || cmd == "hold") {
      st.kind = cmd == "press" ? ScriptStep::Press : ScriptStep::Hold;
      bool needN = st.kind == ScriptStep::Hold;
      if (args.empty() || args.size() > 2 || (needN && args.size() != 2))
        return fail(needN ? "usage: hold B[+B...] N" : "usage: press B[+B...] [N]");
      if (!parseButtons(args[0], st.buttons)) return fail("unknown button in \"" + args[0] + "\"");
      // Without N, a press keeps the ScriptStep default of one frame.
      if (args.size() == 2 && !parseCount(args[1], 1, kMaxFrames, st.frames))
        return fail("frame count must be 1 or more");
    } else if (cmd == "lstick" || cmd == "rstick") {
      st.kind = cmd == "lstick" ? ScriptStep::LStick : ScriptStep::RStick;
      long x, y;
      if (args.size() < 2 || args.size() > 3 || !parseCount(args[0], 0, 255, x) ||
          !parseCount(args[1], 0, 255, y))
        return fail("usage: " + cmd + " X Y [N] with X and Y from 0 to 255");
      st.x = (int)x;
      st.y = (int)y;
      if (args.size() == 3 && !parseCount(args[2], 1, kMaxFrames, st.frames))
        return fail("frame count must be 1 or more");
    } else if (cmd == "screenshot") {
      st.kind = ScriptStep::Screenshot;
      if (args.size() != 1 || !validName(args[0]))
        return fail("usage: screenshot NAME (letters, digits, '-', '_', '.')");
      st.text = args[0];
      st.frames = 0;
    } else if (cmd == "power") {
      st.kind = ScriptStep::Power;
      if (!args.empty()) return fail("power takes no arguments");
      st.frames = 0;
    } else if (cmd == "quit") {
      st.kind = ScriptStep::Quit;
      if (!args.empty()) return fail("quit takes no arguments");
      st.frames = 0;
    } else {
      return fail("unknown command \"" + cmd + "\"");
    }
    out.push_back(st);
  }
  return 0;
}

// Stops at the first step that takes at least one frame and returns true. Returns false at the end
// of the list or at quit; quit leaves index_ on that step.
bool ScriptRunner::enterStep() {
  while (index_ < steps_.size()) {
    ScriptStep& st = steps_[index_];
    if (st.kind == ScriptStep::Screenshot) {
      frameHostScreenshotNamed(st.text);
      ++index_;
      continue;
    }
    if (st.kind == ScriptStep::Power) {
      // As closing the window: the console's power button.
      ++index_;
      poweroffHostPressButton();
      continue;
    }
    if (st.kind == ScriptStep::Quit) return false;
    // A press gets one extra frame with the buttons released, so two presses in a row are seen as
    // two presses: press cross 2 is held on frames 0 and 1 and released on frame 2.
    long total = st.frames + (st.kind == ScriptStep::Press ? 1 : 0);
    if (total <= 0) {
      ++index_;
      continue;
    }
    return true;
  }
  return false;
}

void ScriptRunner::applyFrameInput() {
  // A fresh HostPadInput each frame means buttons not named by the current step are released and
  // sticks not named are centred at 128, so a wait step gives a neutral pad.
  HostPadInput in;
  if (index_ < steps_.size()) {
    const ScriptStep& st = steps_[index_];
    switch (st.kind) {
      case ScriptStep::Press:
        if (frameInStep_ < st.frames) in.buttons = st.buttons;
        break;
      case ScriptStep::Hold: in.buttons = st.buttons; break;
      case ScriptStep::LStick: in.lx = (uint8_t)st.x; in.ly = (uint8_t)st.y; break;
      case ScriptStep::RStick: in.rx = (uint8_t)st.x; in.ry = (uint8_t)st.y; break;
      // One key per frame, taken from the frame index within the step; frames equals the key
      // count, so the index stays in range.
      case ScriptStep::Kbd: hostKbdPush(st.keys[(size_t)frameInStep_]); break;
      default: break;
    }
  }
  hostSetPadInput(0, in);
}

void ScriptRunner::start() {
  index_ = 0;
  frameInStep_ = 0;
  // If the script has no step that takes frames, the runner is ended at once, and applyFrameInput
  // then sets a neutral pad.
  ended_ = !enterStep();
  applyFrameInput();
}

bool ScriptRunner::frameDone() {
  // Once ended, every later call returns false and changes nothing.
  if (ended_) return false;
  const ScriptStep& st = steps_[index_];
  long total = st.frames + (st.kind == ScriptStep::Press ? 1 : 0);
  if (++frameInStep_ >= total) {
    ++index_;
    frameInStep_ = 0;
    if (!enterStep()) {
      ended_ = true;
      // A neutral pad is sent at the end so that no button from the last step stays held.
      hostSetPadInput(0, HostPadInput{});
      return false;
    }
  }
  applyFrameInput();
  return true;
}
