// The frame every full screen shares: title line, product line, status
// message, outline and hint line.
#pragma once

void drawScreenHeader(const char* message, const char* hint);
void showStatusMessage(const char* message);
void refreshStatusMessage();
const char* statusMessage();
extern const char kProductLine[];
