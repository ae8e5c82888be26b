#include "viewer/viewer.h"
// The viewer's screen is not in this build yet: it returns at once.
void jpgViewer() {}
