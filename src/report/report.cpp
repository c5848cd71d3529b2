#include "report/report.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ancestral {

std::string FormatCost(double cost) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15g", cost);
  std::string text(buffer);
  const size_t e = text.find('e');
  if (e == std::string::npos) return text;
  // "5e-05" -> "5E-5": no plus sign, no leading zeros in the exponent.
  std::string mantissa = text.substr(0, e);
  size_t i = e + 1;
  std::string sign;
  if (text[i] == '-' || text[i] == '+') {
    if (text[i] == '-') sign = "-";
    ++i;
  }
  while (i + 1 < text.size() && text[i] == '0') ++i;
  return mantissa + "E" + sign + text.substr(i);
}

std::vector<std::string> ChromosomeLines(const int32_t* P, const int32_t* A, const GenomeModel& genome) {
  const int K = genome.GeneCount();
  std::vector<std::string> lines;
  std::vector<uint8_t> written(K + 1, 0);
  auto name = [&](int g) -> const std::string& { return genome.geneNames[g - 1]; };
  const int bound = 2 * K + 1;
  for (int start = K; start >= 1; --start) {
    if (A[start] != 0 || written[start]) continue;
    written[start] = 1;
    std::string line = "+" + name(start);
    bool circular = false;
    int x = start;
    for (int step = 0; step < bound; ++step) {
      const int y = P[x];
      if (y == 0) break;
      if (y == -start) {
        circular = true;
        break;
      }
      written[std::abs(y)] = 1;
      line += y < 0 ? "+" + name(-y) : "-" + name(y);
      x = -y;
    }
    if (circular) {
      line += " (C)";
    } else {
      std::string front;
      x = -start;
      for (int step = 0; step < bound; ++step) {
        const int y = P[x];
        if (y == 0) break;
        written[std::abs(y)] = 1;
        front.insert(0, y > 0 ? "+" + name(y) : "-" + name(-y));
        x = -y;
      }
      line = front + line + " (L)";
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> ReportLines(const TreeModel& tree, const GenomeModel& genome, double bestCost,
                                     const StructureStore& best) {
  std::vector<std::string> lines;
  lines.push_back("assignment cost " + FormatCost(bestCost));
  lines.push_back("assignment itself:");
  int reportNodeNumber = 1;
  for (int n = 0; n <= tree.lastNode; ++n) {
    if (tree.nodeKind[n] != kInternalNode) continue;
    lines.push_back("node " + std::to_string(reportNodeNumber++) + " with the composition of " +
                    std::to_string(best.Absence(n)[0]) + " genes:");
    for (std::string& line : ChromosomeLines(best.Partner(n), best.Absence(n), genome)) {
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

}  // namespace ancestral
