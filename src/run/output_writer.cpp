/*
 * Reports stdio failures as a bool plus a message built from errno. Files are opened in binary
 * mode, so the CR LF written here stays as it is on every platform.
 */
#include "run/output_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ancestral {

std::string IoErrorMessage(const std::string& what, const std::string& path, int errnoValue) {
  return "error: cannot " + what + " '" + path + "': " + std::strerror(errnoValue);
}

bool CreateOutputFile(const std::string& path, std::string& error) {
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

bool AppendOutputLine(const std::string& path, std::string_view text, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (f == nullptr) {
    error = IoErrorMessage("open for appending", path, errno);
    return false;
  }
  // A short write skips the line ending and fails the call.
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fputs("\r\n", f) >= 0;
  // Kept because fclose may change errno; fclose also flushes, so a full disk may show up there.
  int savedErrno = errno;
  if (std::fclose(f) != 0) {
    ok = false;
    savedErrno = errno;
  }
  if (!ok) error = IoErrorMessage("write", path, savedErrno);
  return ok;
}

}  // namespace ancestral
