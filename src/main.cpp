// ancestral: without arguments, reads "input.tre" and "input.chrom" from the working folder and
// writes "output" there; with a command, see 'ancestral --help'.
#include "cli/commands.h"
#include "run/distribution.h"

int main(int argc, char** argv) {
  ancestral::StartProcesses(argc, argv);
  const int status = ancestral::RunCommandLine(argc, argv);
  ancestral::EndProcesses();
  return status;
}
