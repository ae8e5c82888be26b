#pragma once
// The power button (closing the window).
void poweroffHostPressButton();
void poweroffHostReset();
