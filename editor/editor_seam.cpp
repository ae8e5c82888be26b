#include "editor/editor.h"
// The editor's screen is not in this build yet: it returns at once.
void textEditor() {}
