// ancestral: reads "input.tre" and "input.chrom" from the working directory and writes
// "output" there. It takes no arguments.
#include <cstdio>
#include <string>

#include "run/driver.h"

int main() {
  ancestral::RunOptions options;
  options.warn = [](const std::string& warning) { std::fprintf(stderr, "%s\n", warning.c_str()); };
  std::string error;
  const int status = ancestral::RunAncestral(options, error);
  if (status != 0) std::fprintf(stderr, "%s\n", error.c_str());
  return status;
}
