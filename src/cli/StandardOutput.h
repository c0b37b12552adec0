// The end of the program's output: what it wrote to its standard output must have reached it
// whole, as coreutils' close_stdout demands of every program.
#pragma once

#include <iosfwd>

// Flushes and closes the standard output and checks the standard error. The exit code `code`
// when both took everything written to them; otherwise 1, with a message on the standard error
// (while it can still take one) saying that the output could not be written and why.
int FinishStandardStreams(int code);
