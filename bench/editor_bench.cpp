// The text editor on a 512 KiB text of 10 000 lines: one frame (layout and
// drawing) with the cursor at the end, and one character typed at the start
// (the whole text is built anew by every edit).
#include <benchmark/benchmark.h>

#include <string>

#include "editor/editor.h"
#include "editor/editor_state.h"
#include "bench/bench_console.h"
#include "platform/host/system/console.h"
#include "settings/settings.h"
#include "ui/display.h"
#include "ui/messages.h"

namespace {

void loadBigText() {
  startBenchDisplay();
  std::string text;
  for (int i = 0; text.size() < 512 * 1024 - 60; ++i)
    text += "Line " + std::to_string(i) + " of a long text that fills the editor.\r\n";
  text.resize(512 * 1024);
  enterEditorState();
  EditorWindow& w = activeWindow();
  w.text.assign(text.begin(), text.end());
  w.text.push_back(0);
  w.length = (int)text.size();
  w.lineEndMode = kLineEndCrLf;
  w.inUse = true;
  resetEditorView();
}

void BM_EditorFrameAtTheEnd(benchmark::State& state) {
  loadBigText();
  gEditor.cursor = activeWindow().length;
  for (auto _ : state) drawEditorScreen();
  state.counters["lines"] = gEditor.lineCount;
}
BENCHMARK(BM_EditorFrameAtTheEnd)->Unit(benchmark::kMicrosecond);

void BM_EditorTypeAtTheStart(benchmark::State& state) {
  loadBigText();
  for (auto _ : state) {
    gEditor.cursor = 0;
    editTyped('x');
  }
}
BENCHMARK(BM_EditorTypeAtTheStart)->Unit(benchmark::kMicrosecond);

}  // namespace
