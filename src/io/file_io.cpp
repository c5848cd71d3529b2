#include "io/file_io.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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
  std::string text;
  if (!ReadTextFile(path, text, error)) return false;
  try {
    lines = SplitTextLines(text);
  } catch (const std::bad_alloc&) {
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
    text = std::string();
    error = OutOfMemoryReading(path);
    return false;
  }
  bool failed = std::ferror(f) != 0;
  int savedErrno = errno;
  std::fclose(f);
  if (failed) {
    error = IoErrorMessage("read", path, savedErrno);
    return false;
  }
  return true;
}

bool ReadMaybeCompressedFile(const std::string& path, std::string& text, std::string& error) {
  if (path.size() < 3 || path.compare(path.size() - 3, 3, ".gz") != 0) return ReadTextFile(path, text, error);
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
    error = "error: cannot read '" + path + "': " + (code == Z_ERRNO ? std::strerror(savedErrno) : why);
    return false;
  }
  return true;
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
  if (std::fclose(f) != 0) {
    ok = false;
    savedErrno = errno;
  }
  if (!ok) error = IoErrorMessage("write", shownPath, savedErrno);
  return ok;
}

}  // namespace

bool WriteFilesTogether(const std::vector<std::pair<std::string, std::string>>& contents,
                        std::string& error) {
  const std::string pid = std::to_string(static_cast<long>(getpid()));
  const std::string partial = ".partial-" + pid, previous = ".previous-" + pid;
  const size_t count = contents.size();
  std::vector<bool> existed(count, false), backedUp(count, false);
  auto cleanUp = [&] {
    for (size_t k = 0; k < count; ++k) {
      std::remove((contents[k].first + partial).c_str());
      if (backedUp[k]) std::remove((contents[k].first + previous).c_str());
    }
  };
  for (size_t k = 0; k < count; ++k) {
    const std::string& path = contents[k].first;
    struct stat info;
    existed[k] = stat(path.c_str(), &info) == 0;
    if (existed[k] && !S_ISREG(info.st_mode)) {
      error = "error: cannot write '" + path + "': it is " +
              (S_ISDIR(info.st_mode) ? "a folder" : "not a regular file");
      cleanUp();
      return false;
    }
    if (!WriteWhole(path + partial, path, contents[k].second, error)) {
      cleanUp();
      return false;
    }
    // The old file stays reachable until every new one is in place.
    std::remove((path + previous).c_str());
    backedUp[k] = link(path.c_str(), (path + previous).c_str()) == 0;
  }
  for (size_t k = 0; k < count; ++k) {
    const std::string& path = contents[k].first;
    if (std::rename((path + partial).c_str(), path.c_str()) == 0) continue;
    error = IoErrorMessage("write", path, errno);
    for (size_t j = 0; j < k; ++j) {
      const std::string& done = contents[j].first;
      if (backedUp[j]) {
        std::rename((done + previous).c_str(), done.c_str());
      } else if (!existed[j]) {
        std::remove(done.c_str());
      }
      backedUp[j] = false;
    }
    cleanUp();
    return false;
  }
  cleanUp();
  return true;
}

bool CheckWritable(const std::string& path, std::string& error) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    error = "error: cannot write '" + path + "': it is " +
            (S_ISDIR(info.st_mode) ? "a folder" : "not a regular file");
    return false;
  }
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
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
