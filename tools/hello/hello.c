/* A tiny program the sample console carries: prints the path it was started
   with (its argv[0]) and ends. */
#include <stdio.h>

int main(int argc, char** argv) {
  printf("%s\n", argc > 0 && argv[0] ? argv[0] : "");
  return 0;
}
