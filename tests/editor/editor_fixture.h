// The active editor window holding a text, as Open would leave it.
#pragma once
#include <string>

#include "editor/editor_state.h"

inline void loadEditorText(const std::string& text, int lineEndMode) {
  enterEditorState();
  EditorWindow& w = activeWindow();
  w.text.assign(text.begin(), text.end());
  w.text.push_back(0);
  w.length = (int)text.size();
  w.lineEndMode = lineEndMode;
  w.inUse = true;
  resetEditorView();
}
