// The image viewer screen (MISC/JpgViewer).
#pragma once
void jpgViewer();
