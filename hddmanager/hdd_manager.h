// The hard-disk manager screen (MISC/HddManager).
#pragma once
void hddManagerScreen();
