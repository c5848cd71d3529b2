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
// and not a regular file fails the call before anything is replaced. The renames into place
// come one by one, so should one of them fail, those already done are undone from hard links
// to the old files. Only a process killed between two renames leaves some replaced.
bool WriteFilesTogether(const std::vector<std::pair<std::string, std::string>>& contents, std::string& error);

// The same split, on text already in memory.
std::vector<std::string> SplitTextLines(const std::string& text);

// Whether `path` can be written, checked before long work rather than after it: it is not a
// folder or other non-regular file, and its folder is there and writable. Fills `error` if not.
bool CheckWritable(const std::string& path, std::string& error);

// `name` inside `directory`, or `name` alone for an empty directory (the working folder).
std::string PathIn(const std::string& directory, const std::string& name);

// The message for a file too large for the memory the process may use (or endless, as /dev/zero).
std::string OutOfMemoryReading(const std::string& path);

// The message for a file too large for the memory the process may use (or endless, as /dev/zero).
std::string OutOfMemoryReading(const std::string& path);

// "error: cannot <what> '<path>': <system reason>"
std::string IoErrorMessage(const std::string& what, const std::string& path, int errnoValue);

}  // namespace ancestral
