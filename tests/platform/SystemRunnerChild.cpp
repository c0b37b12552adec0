// Runs one batch command line, with the batch's text, with the runner of this system, as the
// program does: the machine root from the environment, the program's own commands from beside
// this executable.
#include "platform/ProcessRunner.h"

int main(int argc, char* argv[]) {
  if (argc != 3) return 2;
  SystemProcessRunner().RunAndWait(argv[1], argv[2]);
  return 0;
}
