// Checked file reading and writing. Every failure is reported in one format,
// "error: cannot <what> '<path>': <system reason>", for the caller to print and stop on.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ancestral {

// Reads every line of the file. A line ends at LF; every CR anywhere is dropped; a last line
// without LF still counts, an empty file has no lines. Returns false and fills `error` when
// the file cannot be opened or read, or does not fit in memory.
bool ReadTextLines(const std::string& path, std::vector<std::string>& lines, std::string& error);

// Reads the whole file as it is. Returns false and fills `error` on failure.
bool ReadTextFile(const std::string& path, std::string& text, std::string& error);

// The same, decompressing a file whose name ends in ".gz" (gzip).
bool ReadMaybeCompressedFile(const std::string& path, std::string& text, std::string& error);

// Writes the files of `contents` (path, text) so that either all of them are replaced or none
// is changed. Each is written beside its place under a temporary name; a target that is there
// and a folder or other file that is not regular fails the call before anything is replaced,
// except a device or a pipe (/dev/null, /dev/stdout), which is written in place. The renames into
// place come one by one, so should one of them fail, those already done are undone from hard
// links to the old files; interrupts wait until the renames are done. Only a process killed
// outright between two renames leaves some replaced (see RecoverInterruptedWrites).
bool WriteFilesTogether(const std::vector<std::pair<std::string, std::string>>& contents, std::string& error);

// Interrupts (SIGINT, SIGTERM, SIGHUP) remove this process's temporary files (those of
// WriteFilesTogether, and any registered below) and then end it as the signal would have. Called
// once, early; a signal that the process was started ignoring stays ignored.
void RemoveTemporariesOnInterrupt();

// A file that an interrupt is to remove: registered before it is made, unregistered once it is
// renamed, removed or to be kept. Returns a slot for UnregisterTemporary, or -1 when all are taken.
int RegisterTemporary(const std::string& path);
void UnregisterTemporary(int slot);

// Files that a process killed outright (SIGKILL, a crash, a power cut) left in `folder` while it
// wrote there with WriteFilesTogether: its temporary files are removed, and if it was killed between
// two renames, the files it had replaced are put back as they were, so that the folder is as before
// that write. Returns one line for each thing done, to tell the user.
std::vector<std::string> RecoverInterruptedWrites(const std::string& folder);

// A process's hold on a folder that it writes results into: a lock on the file ".ancestral.lock"
// there, which the system lets go of when the process ends, however it ends. The file itself is
// removed when the hold is let go of, or by an interrupt.
struct FolderLock {
  int fd = -1;
  int slot = -1;
  std::string path;
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();
};

// Takes the hold on `folder` (empty: the working folder). Returns false with `error` when another
// process has it (naming that process) or the lock file cannot be made.
bool LockFolder(const std::string& folder, FolderLock& lock, std::string& error);

// The same split, on text already in memory.
std::vector<std::string> SplitTextLines(const std::string& text);

// Makes `folder` and the folders above it that are missing. Returns false with `error` when it
// cannot; `made` receives the folders it made, deepest first, for RemoveMadeFolders.
bool MakeFolders(const std::string& folder, std::vector<std::string>& made, std::string& error);
// Removes the folders MakeFolders made, those that are empty (after a failed write).
void RemoveMadeFolders(const std::vector<std::string>& made);

// Whether `path` can be written, checked before long work rather than after it: it is not a
// folder or other non-regular file, and its folder is there and writable. Fills `error` if not.
bool CheckWritable(const std::string& path, std::string& error);

// `name` inside `directory`, or `name` alone for an empty directory (the working folder).
std::string PathIn(const std::string& directory, const std::string& name);

// The message for a file too large for the memory the process may use (or endless, as /dev/zero).
std::string OutOfMemoryReading(const std::string& path);

// "error: cannot <what> '<path>': <system reason>"
std::string IoErrorMessage(const std::string& what, const std::string& path, int errnoValue);

}  // namespace ancestral
