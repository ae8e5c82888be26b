// The screen's dialogs: OK/CANCEL confirmation and message boxes.
#pragma once
#include <cstdint>

// Asks OK or CANCEL about `text` (lines separated by line feeds, at most 511
// bytes); answers 1 for OK, -1 for CANCEL.
int confirmDialog(const char* text);
// Draws a centred box with the text (at most 2399 bytes) without presenting;
// with no text (null) erases the last box.
void showInfoBox(const char* text);
// Shows the box until a button is pressed; answers the new presses.
uint32_t infoBoxWaitButton(const char* text);

struct DialogBox {
  int x1, y1, x2, y2;
  int lines;
  int textWidth;
};
// The confirmation box's geometry for a text (for the dialog and its tests).
DialogBox confirmDialogGeometry(const char* text);
DialogBox infoBoxGeometry(const char* text);
