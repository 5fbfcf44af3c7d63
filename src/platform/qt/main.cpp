// The Linux program: one binary whose back end is chosen at start-up.
#include "platform/x11/x11_program.h"

int main(int argc, char** argv) { return x11::runProgram(argc, argv); }
