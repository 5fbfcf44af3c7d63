// Runs the Windows service tests; the exit code is the number of failed cases.
#include "check.h"

int main() { return check::runAll(); }
