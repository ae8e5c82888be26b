// The text editor screen (MISC/TextEditor) and its file operations.
#pragma once

void textEditor();

// The file menu's operations on the window table. exitEditor answers 0 when
// the editor is left, -1 when the user went back to editing.
void newWindow();
void openWindow();
void closeWindow();
void saveWindow();
void saveWindowAs();
int exitEditor();

struct EditorWindow;
// A whole file into a window's text (1 to 524288 bytes, read whole) and a
// window's text into a file (through a checked copy beside the old one).
bool readWindow(EditorWindow& w, const char* path);
bool writeWindow(EditorWindow& w, const char* path);

// The line-end convention of a text: the first CR or LF decides.
int detectLineEndMode(const char* text, int length);

// One frame of the editing screen: layout, text, keyboard, header, present.
void drawEditorScreen();

// The menu's items in their order on screen.
enum EditorMenuItem { kMenuNew, kMenuOpen, kMenuClose, kMenuSave, kMenuSaveAs, kMenuWindows, kMenuExit, kMenuItems };
// The menu (an EditorMenuItem, -1) and the window list (window 0-9, -1).
int editorMenu();
int windowList();
bool editorMenuItemEnabled(int item);
