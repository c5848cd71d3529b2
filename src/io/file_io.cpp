/*
 * Reads whole files into memory, and writes results through temporary names so that an interrupt
 * or a failed rename leaves little behind. The writers share one fixed table of temporary paths:
 * RegisterTemporary fills a slot, the signal handler unlinks what used slots name, and
 * UnregisterTemporary frees them. WriteFilesTogether puts the process number into its temporary
 * names, and RecoverInterruptedWrites reads it back to tidy up after a process that no longer
 * runs. LockFolder keeps its lock file in the same table. The table takes effect on a signal only
 * once RemoveTemporariesOnInterrupt has installed the handler.
 */
#include "io/file_io.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>

namespace ancestral {

std::string PathIn(const std::string& directory, const std::string& name) {
  return directory.empty() ? name : directory + "/" + name;
}

std::string IoErrorMessage(const std::string& what, const std::string& path, int errnoValue) {
  return "error: cannot " + what + " '" + path + "': " + std::strerror(errnoValue);
}

std::string OutOfMemoryReading(const std::string& path) {
  return "error: out of memory while reading '" + path +
         "'\nhint: is it the file you meant? Otherwise run on a machine with more memory";
}

// "a\r\nb" gives "a" and "b"; "a\n\n" gives "a" and an empty line. `pending` is set before the CR
// test, so a last line holding nothing but a CR still counts, as an empty one.
std::vector<std::string> SplitTextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string current;
  bool pending = false;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before the next line is
      // built in it.
      current.clear();
      pending = false;
    } else {
      pending = true;
      if (c != '\r') current.push_back(c);
    }
  }
  if (pending) lines.push_back(std::move(current));
  return lines;
}

bool ReadTextLines(const std::string& path, std::vector<std::string>& lines, std::string& error) {
  std::string text;
  if (!ReadTextFile(path, text, error)) return false;
  try {
    lines = SplitTextLines(text);
  } catch (const std::bad_alloc&) {
    // Text and lines are in memory together here. Assigning a new vector gives back what the
    // partial split took before the message is built.
    lines = std::vector<std::string>();
    error = OutOfMemoryReading(path);
    return false;
  }
  return true;
}

bool ReadTextFile(const std::string& path, std::string& text, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = IoErrorMessage("open", path, errno);
    return false;
  }
  text.clear();
  char buffer[65536];
  size_t got;
  try {
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
  } catch (const std::bad_alloc&) {
    std::fclose(f);
    // A fresh string releases the buffer, which clear() need not do; building the message needs
    // memory too.
    text = std::string();
    error = OutOfMemoryReading(path);
    return false;
  }
  bool failed = std::ferror(f) != 0;
  // Kept before fclose, which may set errno itself and hide the reason of the failed read.
  int savedErrno = errno;
  std::fclose(f);
  if (failed) {
    error = IoErrorMessage("read", path, savedErrno);
    return false;
  }
  return true;
}

bool ReadMaybeCompressedFile(const std::string& path, std::string& text, std::string& error) {
  // The length test comes first because size() - 3 would wrap around for a shorter path. The match
  // is on exact case: "x.GZ" is read as it is.
  if (path.size() < 3 || path.compare(path.size() - 3, 3, ".gz") != 0) return ReadTextFile(path, text, error);
  // zlib passes data without a gzip header through unchanged, so a plain text file named ".gz"
  // still reads.
  gzFile f = gzopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = IoErrorMessage("open", path, errno);
    return false;
  }
  text.clear();
  char buffer[65536];
  int got;
  try {
    while ((got = gzread(f, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  } catch (const std::bad_alloc&) {
    gzclose(f);
    text = std::string();
    error = OutOfMemoryReading(path);
    return false;
  }
  // A stream cut short reads as a shorter file unless its end is checked: zlib says so only
  // through the error state, once the input runs out.
  int code = Z_OK;
  const char* reason = gzerror(f, &code);
  // The message belongs to the open gzFile, so it is copied before gzclose frees it.
  const std::string why = reason != nullptr ? reason : "";
  const int savedErrno = errno;
  gzclose(f);
  if (code == Z_BUF_ERROR) {
    error = "error: cannot read '" + path +
            "': the file is truncated (its compressed data ends early)\nhint: copy or download it again; "
            "'gzip -t " +
            path + "' tests a file";
    return false;
  }
  if (got < 0 || (code != Z_OK && code != Z_STREAM_END)) {
    // Z_ERRNO means the failure came from the system, so errno holds the reason; for other codes
    // zlib's own message does.
    error = "error: cannot read '" + path + "': " + (code == Z_ERRNO ? std::strerror(savedErrno) : why);
    return false;
  }
  return true;
}

namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// The temporary files an interrupt removes. The handler may run at any moment on any thread, so
// the table is fixed in size and a slot is filled before it is marked used.
constexpr int kTemporarySlots = 64;
char temporaryPaths[kTemporarySlots][4096];
volatile std::sig_atomic_t temporaryUsed[kTemporarySlots];
std::mutex temporaryLock;

// Does not take temporaryLock: the interrupted thread may be holding it, and the handler would
// then wait forever. It relies on the used marks alone.
extern "C" void RemoveTemporariesAndEnd(int signal) {
  for (int k = 0; k < kTemporarySlots; ++k) {
    if (temporaryUsed[k] != 0) unlink(temporaryPaths[k]);
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  // The signal is blocked while its handler runs, so this one stays pending until the handler
  // returns. The default action then ends the process, and its parent sees a death by that signal.
  raise(signal);
}

// Signals held back while a write replaces its files one after the other, so that an interrupt
// finds all of them old or all new.
struct HeldSignals {
  // The mask from before is put back, rather than the three signals unblocked, so one that the
  // caller had already blocked stays blocked. The mask is the calling thread's own.
  sigset_t previous;
  HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : kInterrupts) sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &previous);
  }
  ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
};

// A device or a pipe (/dev/null, /dev/stdout): written in place, since it cannot be replaced.
bool WrittenInPlace(const struct stat& info) {
  return S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode);
}

// Signal 0 sends nothing and only tests whether the process exists. Just ESRCH counts as gone:
// EPERM means that it runs under another user.
bool ProcessIsGone(long pid) {
  return pid > 0 && pid != static_cast<long>(getpid()) && kill(static_cast<pid_t>(pid), 0) != 0 &&
         errno == ESRCH;
}

}  // namespace

void RemoveTemporariesOnInterrupt() {
  for (int signal : kInterrupts) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction handler {};
    handler.sa_handler = RemoveTemporariesAndEnd;
    sigemptyset(&handler.sa_mask);
    sigaction(signal, &handler, nullptr);
  }
}

// A path needs room for its closing zero, so one of 4096 characters or more gets -1 as well.
// Callers go on without a slot then: the file is still written, but an interrupt does not remove
// it.
int RegisterTemporary(const std::string& path) {
  if (path.size() >= sizeof temporaryPaths[0]) return -1;
  std::lock_guard<std::mutex> lock(temporaryLock);
  for (int k = 0; k < kTemporarySlots; ++k) {
    if (temporaryUsed[k] != 0) continue;
    std::memcpy(temporaryPaths[k], path.c_str(), path.size() + 1);
    // Keeps the compiler from moving the mark ahead of the copy; otherwise a handler run in
    // between could unlink a half-written path.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    temporaryUsed[k] = 1;
    return k;
  }
  return -1;
}

// Ignores -1, so callers can hand back whatever RegisterTemporary returned.
void UnregisterTemporary(int slot) {
  if (slot >= 0 && slot < kTemporarySlots) temporaryUsed[slot] = 0;
}

// Walks the folder first and acts afterwards, since what becomes of an old file depends on whether
// the same process also left new ones. A name such as "a.tre.partial-123" splits into the target
// "a.tre" and process 123. A folder that cannot be opened yields no notes.
std::vector<std::string> RecoverInterruptedWrites(const std::string& folder) {
  struct Left {
    std::string target;  // the file written
    std::string path;    // the temporary file
  };
  std::map<long, std::vector<Left>> partials, previous;  // by the process that left them
  std::error_code failure;
  const std::filesystem::path where = folder.empty() ? "." : folder;
  for (std::filesystem::directory_iterator it(where, failure), end; !failure && it != end;
       it.increment(failure)) {
    const std::string name = it->path().filename().string();
    for (const auto& [kind, table] :
         {std::pair{".partial-", &partials}, std::pair{".previous-", &previous}}) {
      const size_t at = name.rfind(kind);
      if (at == std::string::npos || at == 0) continue;
      const std::string digits = name.substr(at + std::strlen(kind));
      // At most nine digits, so that the number fits both std::stol and a 32-bit pid_t.
      if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        continue;
      const long pid = std::stol(digits);
      if (ProcessIsGone(pid))
        (*table)[pid].push_back({PathIn(folder, name.substr(0, at)), PathIn(folder, name)});
    }
  }
  std::vector<std::string> done;
  for (const auto& [pid, links] : previous) {
    // With new files still waiting beside their places, the write stopped between its renames:
    // the files it replaced go back. Without, every rename was done and only the links are left.
    const bool unfinished = partials.count(pid) != 0;
    for (const Left& left : links) {
      struct stat old, now;
      // The saved name is a hard link, so while the target has not been replaced both share one
      // inode and device. A differing or missing target means the rename had happened. Where they
      // are still the same file, rename would do nothing and leave the link, so it is removed
      // instead.
      const bool replaced =
          stat(left.path.c_str(), &old) == 0 &&
          (stat(left.target.c_str(), &now) != 0 || now.st_ino != old.st_ino || now.st_dev != old.st_dev);
      if (unfinished && replaced && std::rename(left.path.c_str(), left.target.c_str()) == 0) {
        done.push_back("note: '" + left.target + "' put back as it was: process " + std::to_string(pid) +
                       " was killed while it replaced it and the files written with it");
      } else if (std::remove(left.path.c_str()) == 0) {
        done.push_back("note: removed '" + left.path + "', left by process " + std::to_string(pid) +
                       ", which was killed");
      }
    }
  }
  for (const auto& [pid, files] : partials) {
    for (const Left& left : files) {
      if (std::remove(left.path.c_str()) == 0) {
        done.push_back("note: removed '" + left.path + "', left by process " + std::to_string(pid) +
                       ", which was killed");
      }
    }
  }
  return done;
}

namespace {

// Writes `text` as the whole file and closes it; a failure anywhere (a full disk shows at the
// close) fills `error`.
// Messages name `shownPath`, the file the user asked for, rather than the temporary one.
bool WriteWhole(const std::string& path, const std::string& shownPath, const std::string& text,
                std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    error = IoErrorMessage("write", shownPath, errno);
    return false;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  int savedErrno = errno;
  // Buffered data may reach the disk only here, so a failed close fails the write, and its errno
  // replaces the earlier one.
  if (std::fclose(f) != 0) {
    ok = false;
    savedErrno = errno;
  }
  if (!ok) error = IoErrorMessage("write", shownPath, savedErrno);
  return ok;
}

}  // namespace

// Works in two passes. The first writes the new contents and links the old files while the regular
// targets stay untouched, so a failure there needs only cleanUp. The second renames, and on a
// failure walks back over the targets already replaced.
bool WriteFilesTogether(const std::vector<std::pair<std::string, std::string>>& contents,
                        std::string& error) {
  const std::string pid = std::to_string(static_cast<long>(getpid()));
  const std::string partial = ".partial-" + pid, previous = ".previous-" + pid;
  const size_t count = contents.size();
  std::vector<bool> existed(count, false), backedUp(count, false), device(count, false);
  std::vector<int> slots;
  // Also run after failures halfway, so it may try to remove partial files that were not made yet;
  // those removals just fail. The slots are freed last, once the files are gone.
  auto cleanUp = [&] {
    for (size_t k = 0; k < count; ++k) {
      if (device[k]) continue;
      std::remove((contents[k].first + partial).c_str());
      if (backedUp[k]) std::remove((contents[k].first + previous).c_str());
    }
    for (int slot : slots) UnregisterTemporary(slot);
  };
  for (size_t k = 0; k < count; ++k) {
    const std::string& path = contents[k].first;
    struct stat info;
    existed[k] = stat(path.c_str(), &info) == 0;
    device[k] = existed[k] && WrittenInPlace(info);
    // Written during the first pass, so a later failure cannot take this output back.
    if (device[k]) {
      if (!WriteWhole(path, path, contents[k].second, error)) {
        cleanUp();
        return false;
      }
      continue;
    }
    if (existed[k] && !S_ISREG(info.st_mode)) {
      error = "error: cannot write '" + path + "': it is " +
              (S_ISDIR(info.st_mode) ? "a folder" : "not a regular file");
      cleanUp();
      return false;
    }
    slots.push_back(RegisterTemporary(path + partial));
    if (!WriteWhole(path + partial, path, contents[k].second, error)) {
      cleanUp();
      return false;
    }
    // The old file stays reachable until every new one is in place.
    slots.push_back(RegisterTemporary(path + previous));
    // link() fails when the name exists, so a leftover from an earlier process with the same
    // number has to go first.
    std::remove((path + previous).c_str());
    backedUp[k] = link(path.c_str(), (path + previous).c_str()) == 0;
  }
  // Lives until the function returns, so cleanUp also finishes before a held signal is delivered.
  const HeldSignals held;
  for (size_t k = 0; k < count; ++k) {
    const std::string& path = contents[k].first;
    if (device[k] || std::rename((path + partial).c_str(), path.c_str()) == 0) continue;
    error = IoErrorMessage("write", path, errno);
    for (size_t j = 0; j < k; ++j) {
      const std::string& done = contents[j].first;
      if (device[j]) continue;
      if (backedUp[j]) {
        std::rename((done + previous).c_str(), done.c_str());
      } else if (!existed[j]) {
        // No file was here before the call, so undoing means removing the new one.
        std::remove(done.c_str());
      }
      // Keeps cleanUp off the saved link: after a successful rename it is gone, and after a failed
      // one it still holds the old contents.
      backedUp[j] = false;
    }
    cleanUp();
    return false;
  }
  cleanUp();
  return true;
}

FolderLock::~FolderLock() {
  // Holds for a lock never taken, including when LockFolder returned true for a folder it could
  // not write in.
  if (fd < 0) return;
  // Removed while still held, so that a process waiting for the hold makes a new file.
  unlink(path.c_str());
  UnregisterTemporary(slot);
  close(fd);
}

// The lock is an fcntl record lock, which belongs to the process: closing any other descriptor of
// the lock file in this process would drop it. `lock` is filled only once the hold is certain.
bool LockFolder(const std::string& folder, FolderLock& lock, std::string& error) {
  const std::string path = PathIn(folder, ".ancestral.lock");
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int slot = RegisterTemporary(path);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      UnregisterTemporary(slot);
      // A folder one may not write in fails later, where the writing is checked.
      return errno == EACCES || errno == EROFS || errno == ENOENT;
    }
    // Start and length stay zero, which means the whole file, however long it grows.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fcntl(fd, F_SETLK, &whole) != 0) {
      struct flock holder {};
      holder.l_type = F_WRLCK;
      holder.l_whence = SEEK_SET;
      // F_SETLK does not wait, so a refusal is followed by asking who holds the lock. F_UNLCK in
      // the answer means it was released meanwhile, and the loop tries again.
      const long pid = fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK ? holder.l_pid : 0;
      close(fd);
      UnregisterTemporary(slot);
      if (pid == 0) continue;  // let go of in between
      error = "error: another run (process " + std::to_string(pid) + ") is using the folder '" +
              (folder.empty() ? std::string(".") : folder) +
              "'\nhint: wait for it to end, or run in another folder: two runs would write over each other";
      return false;
    }
    // The file may have been removed by the process that held it, between the open and the lock.
    struct stat held, there;
    // A lock on an unlinked file guards nothing, as the next process would create and lock a new
    // one. The inode numbers show whether the path still names the file locked here.
    if (fstat(fd, &held) != 0 || stat(path.c_str(), &there) != 0 || held.st_ino != there.st_ino) {
      close(fd);
      UnregisterTemporary(slot);
      continue;
    }
    // The file is emptied before the write: "77\n" over "12345\n" would otherwise leave
    // "77\n45\n".
    const std::string pid = std::to_string(static_cast<long>(getpid())) + "\n";
    if (ftruncate(fd, 0) != 0 || write(fd, pid.data(), pid.size()) < 0) {
      // The pid written is for people; the lock holds without it.
    }
    lock.fd = fd;
    lock.slot = slot;
    lock.path = path;
    return true;
  }
  error = "error: cannot take the folder '" + folder + "' for the run: its lock file keeps changing";
  return false;
}

bool MakeFolders(const std::string& folder, std::vector<std::string>& made, std::string& error) {
  made.clear();
  std::error_code failure;
  // Climbs until a folder exists. With only "a" present, "a/b/c" records "a/b/c" and then "a/b". A
  // relative path ends at the empty parent; the root is its own parent and needs the break.
  for (std::filesystem::path p = folder; !p.empty() && !std::filesystem::exists(p, failure);
       p = p.parent_path()) {
    made.push_back(p.string());
    if (p == p.parent_path()) break;
  }
  std::filesystem::create_directories(folder, failure);
  if (failure) {
    error = "error: cannot create the folder '" + folder + "': " + failure.message();
    return false;
  }
  return true;
}

void RemoveMadeFolders(const std::vector<std::string>& made) {
  std::error_code failure;
  // Deepest first, a parent is empty by the time its turn comes. remove() refuses a folder with
  // something in it, and that error is ignored on purpose.
  for (const std::string& folder : made) std::filesystem::remove(folder, failure);
}

bool CheckWritable(const std::string& path, std::string& error) {
  struct stat info;
  const bool there = stat(path.c_str(), &info) == 0;
  if (there && WrittenInPlace(info)) return true;
  if (there && !S_ISREG(info.st_mode)) {
    error = "error: cannot write '" + path + "': it is " +
            (S_ISDIR(info.st_mode) ? "a folder" : "not a regular file");
    return false;
  }
  const size_t slash = path.rfind('/');
  // "out" gives ".", "/out" gives "/", and "a/out" gives "a".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  // The folder's permissions decide, not those of an existing target, because WriteFilesTogether
  // creates and renames files there instead of opening the target.
  const int reason = stat(folder.c_str(), &info) != 0           ? errno
                     : !S_ISDIR(info.st_mode)                   ? ENOTDIR
                     : access(folder.c_str(), W_OK | X_OK) != 0 ? errno
                                                                : 0;
  if (reason != 0) {
    error = IoErrorMessage("write", path, reason);
    return false;
  }
  return true;
}

}  // namespace ancestral
