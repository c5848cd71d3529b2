// The page's files, embedded at build time from src/view/page/ and docs/ (see CMakeLists.txt).
#pragma once
#include <cstddef>
#include <string>

namespace ancestral {

struct EmbeddedFile {
  const unsigned char* bytes;
  size_t size;
};

extern const EmbeddedFile kPageHtml, kPageCss, kPageJs;
extern const EmbeddedFile kDistanceDoc;  // docs/distance.md

inline std::string PageFile(const EmbeddedFile& file) {
  return std::string(reinterpret_cast<const char*>(file.bytes), file.size);
}

}  // namespace ancestral
