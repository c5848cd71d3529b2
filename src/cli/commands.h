// The command line: "ancestral <command> [options]", or no arguments for a run in the working
// folder.
#pragma once

namespace ancestral {

// Parses the arguments, runs the command and returns the exit status: 0 on success, 1 when the
// command failed, 2 for a command line that does not parse.
int RunCommandLine(int argc, char** argv);

}  // namespace ancestral
