// The power-off service. The power-off group of the driver modules starts it;
// its thread calls the registered callback when the power button is pressed,
// and poweroffShutdown switches the console off (on the PC: the run ends).
#pragma once

using PoweroffCallback = void (*)(void* arg);
int poweroffInit();
void poweroffSetCallback(PoweroffCallback callback, void* arg);
[[noreturn]] void poweroffShutdown();
