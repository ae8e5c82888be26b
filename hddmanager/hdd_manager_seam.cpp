#include "hddmanager/hdd_manager.h"
// The manager's screen is not in this build yet: it returns at once.
void hddManagerScreen() {}
