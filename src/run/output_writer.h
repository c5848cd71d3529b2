// The one writer of "output", and the checked-I/O message format.
#pragma once
#include <string>
#include <string_view>

namespace ancestral {

// Creates or truncates the file. Returns false and fills `error` on failure.
bool CreateOutputFile(const std::string& path, std::string& error);

// Opens the file for appending, writes `text` and CR LF, closes it again, so every line is
// on disk once the call returns. Returns false and fills `error` on failure.
bool AppendOutputLine(const std::string& path, std::string_view text, std::string& error);

// "error: cannot <what> '<path>': <system reason>"
std::string IoErrorMessage(const std::string& what, const std::string& path, int errnoValue);

}  // namespace ancestral
