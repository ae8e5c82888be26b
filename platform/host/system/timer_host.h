#pragma once
// Stops timer 0 and clears it, for a fresh console.
void timerHostReset();
