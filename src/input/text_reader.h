// Reading a text file whole, as lines.
#pragma once
#include <string>
#include <vector>

namespace ancestral {

// Reads every line of the file. A line ends at LF; every CR anywhere is dropped; a last line
// without LF still counts, an empty file has no lines. Returns false and fills `error` when
// the file cannot be opened or read.
bool ReadTextLines(const std::string& path, std::vector<std::string>& lines, std::string& error);

// The same split, on text already in memory.
std::vector<std::string> SplitTextLines(const std::string& text);

}  // namespace ancestral
