/*
 * Loads a text file whole and cuts it into lines. The caller's lines are assigned only after a
 * complete read, so a failure leaves them as they were.
 */
#include "input/text_reader.h"

#include <cerrno>
#include <cstdio>

#include "run/output_writer.h"

namespace ancestral {

std::vector<std::string> SplitTextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string current;
  bool pending = false;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(std::move(current));
      current.clear();
      pending = false;
    } else {
      // Set for a CR too, so a last line holding just a CR counts as an empty line.
      pending = true;
      if (c != '\r') current.push_back(c);
    }
  }
  if (pending) lines.push_back(std::move(current));
  return lines;
}

bool ReadTextLines(const std::string& path, std::vector<std::string>& lines, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = IoErrorMessage("open", path, errno);
    return false;
  }
  std::string text;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
  bool failed = std::ferror(f) != 0;
  // Saved before fclose, which may overwrite errno.
  int savedErrno = errno;
  std::fclose(f);
  if (failed) {
    error = IoErrorMessage("read", path, savedErrno);
    return false;
  }
  lines = SplitTextLines(text);
  return true;
}

}  // namespace ancestral
