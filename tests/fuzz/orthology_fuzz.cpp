// Fuzz target: the three orthology readers and the format detection on any bytes; every member
// read has a name to be matched by.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/orthology.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ancestral;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (OrthologyFormat format : {OrthologyFormat::kAuto, OrthologyFormat::kOrthoXml,
                                 OrthologyFormat::kOrthogroups, OrthologyFormat::kTable}) {
    Orthology orthology;
    TextProblem problem;
    if (!ParseOrthology(text, format, orthology, problem)) {
      if (problem.at.line < 1 || problem.at.column < 1) std::abort();
      continue;
    }
    for (const OrthologyFamily& family : orthology.families) {
      for (const OrthologyMember& member : family.members) {
        if (member.ids.empty() || member.ids.front().empty()) std::abort();
      }
    }
  }
  return 0;
}
