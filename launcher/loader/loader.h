// The loader program: started by the hand-off with two arguments, the target
// and its partition; loads the target and starts it.
#pragma once

int loaderMain(int argc, char** argv);
