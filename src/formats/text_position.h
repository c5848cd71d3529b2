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

// Reads a text line by line without copying: skips a byte-order mark, drops the CR of CR LF.
struct LineReader {
  const std::string& text;
  size_t at = 0;
  int line = 0;  // of the line last read, from 1

  explicit LineReader(const std::string& t)
      : text(t), at(t.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0 ? kByteOrderMark.size() : 0) {}
  // The next line into `content`; false at the end of the text.
  bool Next(std::string_view& content) {
    if (at >= text.size()) return false;
    size_t next = text.find('\n', at);
    if (next == std::string::npos) next = text.size();
    content = std::string_view(text.data() + at, next - at);
    if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
    at = next + 1;
    ++line;
    return true;
  }
};

// "error: 'FILE' line L, column C: WHAT" and, when there is one, "\nhint: HINT".
std::string FormatProblem(const std::string& kind, const std::string& file, const TextProblem& problem);

}  // namespace ancestral
