// One picture on screen: its arrival and departure, the interactive display
// with zoom, pan, quarter turns and the slideshow timer, and the command
// list.
#pragma once

// Shows gViewer's current picture until the user steps, stops or the
// slideshow moves on. true when the picture loaded.
bool showPicture();
// Draws and presents one frame of the picture.
void drawPicture();
// The interactive display of a loaded picture.
void viewPicture();
// The help box of the display's keys.
void showCommandList();
// The arrival (zoom in, fade in) or the departure of the picture by the
// current transition, one drawn frame each step; a press ends it at once and
// is kept in gPicture.pendingPresses. Answers the frames drawn.
int playTransition(bool arriving);
