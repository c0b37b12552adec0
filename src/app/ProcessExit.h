// How the program ends the process at once, as the start-up checks do on every failure.
#pragma once

using ProcessExitFunction = void (*)(int exitCode);

// Ends the process with the exit code, running no further handler and no clean-up.
void EndProcess(int exitCode);

// Puts another way of ending the process in place (a test records the code instead) and
// returns the one it replaces. When the function returns, EndProcess returns too.
ProcessExitFunction SetProcessExitFunction(ProcessExitFunction function);
