// The network host: its readiness probe and the host path form ("\"
// separators) that host paths take on the way to the host.
#pragma once

extern int gHostListPresent;
int probeHost();
void toHostPath(char* dst, const char* src);
void fromHostPath(char* dst, const char* src);
