// Fuzz target: the strict reader of "output" on any bytes, for fixed inputs; whatever it accepts
// must go through the per-branch figures, every export and the picture.
#include <cstddef>
#include <cstdint>
#include <string>

#include "draw/svg.h"
#include "io/file_io.h"
#include "results/export.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ancestral;
  const std::vector<std::string> output =
      SplitTextLines(std::string(reinterpret_cast<const char*>(data), size));
  Reconstruction r;
  std::string error;
  if (!BuildReconstruction({"((1,2),(3:0.5)x:1);"}, {"+a +b -c L", "*", "+a +b C", "*", "+c -a L"}, output,
                           {"label\tspecies", "1\tA", "2\tB b"}, "", r, error)) {
    return 0;
  }
  const std::vector<BranchFigures> branches = BranchesOf(r);
  std::string text;
  for (ExportFormat format :
       {ExportFormat::kGrimm, ExportFormat::kUnimog, ExportFormat::kNewick, ExportFormat::kJson}) {
    ExportText(r, format, text, error);
  }
  AdjacencySupport support = {{{"anc1", "+a +b"}, {0.1, false}}, {{"anc1", "+b +c"}, {0.9, true}}};
  DrawSvg(r, branches, {&support, 1});
  return 0;
}
