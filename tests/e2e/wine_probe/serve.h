// Reads commands from standard input until it ends and writes each answer as a line; the
// answers are made on the thread that owns the probe's windows.
#pragma once

int serve();
