#include "launcher/loader/loader.h"

#include "platform/iop.h"

int loaderMain(int argc, char** argv) {
  iopRpcInit();
  return argc == 2 && argv ? 0 : 1;
}
