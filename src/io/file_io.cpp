#include "io/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ancestral {

std::string IoErrorMessage(const std::string& what, const std::string& path, int errnoValue) {
  return "error: cannot " + what + " '" + path + "': " + std::strerror(errnoValue);
}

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
  int savedErrno = errno;
  std::fclose(f);
  if (failed) {
    error = IoErrorMessage("read", path, savedErrno);
    return false;
  }
  lines = SplitTextLines(text);
  return true;
}

bool CreateFile(const std::string& path, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    error = IoErrorMessage("create", path, errno);
    return false;
  }
  if (std::fclose(f) != 0) {
    error = IoErrorMessage("write", path, errno);
    return false;
  }
  return true;
}

bool AppendLine(const std::string& path, std::string_view text, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (f == nullptr) {
    error = IoErrorMessage("open for appending", path, errno);
    return false;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fputs("\r\n", f) >= 0;
  int savedErrno = errno;
  if (std::fclose(f) != 0) {
    ok = false;
    savedErrno = errno;
  }
  if (!ok) error = IoErrorMessage("write", path, savedErrno);
  return ok;
}

}  // namespace ancestral
