// Positions in a text file and the problems found there, for messages a person can act on.
#pragma once
#include <string>
#include <string_view>

namespace ancestral {

// Some editors start a UTF-8 file with these bytes; the readers skip them, and columns count
// from after them.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct TextPosition {
  int line = 1;    // from 1
  int column = 1;  // from 1, in bytes
};

// What is wrong, where, and what to do about it.
struct TextProblem {
  TextPosition at;
  std::string what;
  std::string hint;  // may be empty
};

// "error: 'FILE' line L, column C: WHAT" and, when there is one, "\nhint: HINT".
std::string FormatProblem(const std::string& kind, const std::string& file, const TextProblem& problem);

}  // namespace ancestral
