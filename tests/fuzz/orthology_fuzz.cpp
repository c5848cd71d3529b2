// Fuzz target: the three orthology readers and the format detection on any bytes; every member
// read has a name to be matched by. Inputs are kept short, so "<!--deep-->" and "<!--/deep-->" stand
// for 20,000 group openings and closings: nesting far deeper than any short input holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "formats/orthology.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ancestral;
  std::string text(reinterpret_cast<const char*>(data), size);
  for (const auto& [mark, tag] :
       {std::pair{"<!--deep-->", "<paralogGroup>"}, {"<!--/deep-->", "</paralogGroup>"}}) {
    const size_t at = text.find(mark);
    if (at == std::string::npos) continue;
    std::string repeated;
    for (int k = 0; k < 20000; ++k) repeated += tag;
    text.replace(at, std::string(mark).size(), repeated);
  }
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
