// The built program run as a user runs it, in a child process: its status, its output and its
// errors, with what the child is given set up before it starts.
#pragma once
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support.h"

namespace ancestral::testing_support {

struct ProgramResult {
  int status = -1;  // the exit status; -1 when a signal ended it
  int signal = 0;   // that signal
  std::string out;  // stdout, or everything the terminal showed
  std::string err;
};

inline std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;  // EOF, or EIO once the terminal's other end closed
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

[[noreturn]] inline void Exec(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(ANCESTRAL_BINARY));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(ANCESTRAL_BINARY, argv.data());
  _exit(127);
}

inline ProgramResult Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  ProgramResult r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return r;
}

// What the child is given besides its arguments.
struct ProgramSetup {
  std::string directory;             // its working folder; empty for the test's own
  std::string stdoutPath;            // where its stdout goes; empty for a file read back
  int cpu = -1;                      // pinned to this one CPU, as a batch scheduler hands out cores
  std::function<void()> beforeExec;  // anything else, in the child
};

inline ProgramSetup InFolder(const std::string& directory) {
  ProgramSetup setup;
  setup.directory = directory;
  return setup;
}

inline ProgramSetup OnCpu(int cpu) {
  ProgramSetup setup;
  setup.cpu = cpu;
  return setup;
}

// Files larger than `bytes` cannot be written, as on a full disk: a write past it fails with
// EFBIG instead of raising SIGXFSZ.
inline ProgramSetup WithFileSizeLimit(rlim_t bytes) {
  ProgramSetup setup;
  setup.beforeExec = [bytes] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
  };
  return setup;
}

// stdout and stderr into files (or stdout where `setup` sends it).
inline ProgramResult RunProgram(const std::vector<std::string>& args, const ProgramSetup& setup = {}) {
  TempDir dir;
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string out = setup.stdoutPath.empty() ? (dir.path / "out").string() : setup.stdoutPath;
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen((dir.path / "err").c_str(), "w", stderr))
      _exit(127);
    if (!setup.directory.empty() && chdir(setup.directory.c_str()) != 0) _exit(127);
    if (setup.cpu >= 0) {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(setup.cpu, &set);
      if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(127);
    }
    if (setup.beforeExec) setup.beforeExec();
    Exec(args);
  }
  ProgramResult r = Wait(pid);
  if (setup.stdoutPath.empty()) r.out = dir.Read("out");
  r.err = dir.Read("err");
  return r;
}

// A run under way: its process and the read end of its progress pipe, kept open so that its next
// progress line does not end it. The caller ends the process, waits for it and closes `progress`.
struct SearchingRun {
  pid_t pid = -1;
  int progress = -1;
  std::string shown;  // what it wrote until then
};

// Starts `run` on `directory` with one thread and returns once its first progress line shows the
// search under way (a sign, not a delay: the run is still searching then, however fast the
// machine).
inline SearchingRun StartSearching(const std::string& directory) {
  SearchingRun run;
  int progress[2];
  if (pipe(progress) != 0) return run;
  run.pid = fork();
  if (run.pid == 0) {
    if (dup2(progress[1], STDERR_FILENO) < 0) _exit(127);
    close(progress[0]);
    Exec({"run", "-C", directory, "--threads", "1", "--progress"});
  }
  close(progress[1]);
  run.progress = progress[0];
  char buffer[256];
  ssize_t got;
  while (run.shown.find("iteration") == std::string::npos &&
         (got = read(run.progress, buffer, sizeof buffer)) > 0)
    run.shown.append(buffer, static_cast<size_t>(got));
  return run;
}

}  // namespace ancestral::testing_support
