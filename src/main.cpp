// ancestral: without arguments, reads "input.tre" and "input.chrom" from the working folder and
// writes "output" there; with a command, see 'ancestral --help'.
#include "cli/commands.h"

int main(int argc, char** argv) {
  return ancestral::RunCommandLine(argc, argv);
}
