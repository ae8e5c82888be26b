// The 8 x 8 kanji font that game-save titles are drawn with, loaded from the
// launch folder the first time titles are shown and kept for the run.
#pragma once

// 1 loaded (or already loaded), 0 the file has the wrong size (a later try
// may succeed), -1 it cannot be opened.
int loadKanjiFont();
