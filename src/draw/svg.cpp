#include "draw/svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>

#include "draw/svg_canvas.h"
#include "results/segments.h"

namespace ancestral {

namespace {

constexpr double kRow = 18;        // height of one chromosome row
constexpr double kLevel = 46;      // horizontal step of the tree per level
constexpr double kGeneWidth = 40;  // one gene arrow, when genes are drawn one by one
constexpr double kMargin = 16;
constexpr double kLargestSide = 32000;
constexpr double kCharWidth = 5.6;        // at font-size 9, for deciding whether a name fits
constexpr double kSmallCharWidth = 4.4;   // at font-size 7, the labels of runs
constexpr double kLegendCharWidth = 5.8;  // at font-size 10

// Genes coloured along the root's order, from red through green to violet: genes the root holds
// together keep neighbouring colours in every node, and a rearrangement shows as a jump.
std::string RootColour(int position, int total) {
  if (position < 0) return "#b0b0b0";
  const double hue = total > 1 ? 300.0 * position / (total - 1) : 0.0;
  char text[48];
  std::snprintf(text, sizeof text, "hsl(%.0f,70%%,%d%%)", hue, 52 + (position % 2) * 8);
  return text;
}

// One drawn piece of a chromosome: a gene, or a run of genes of one block read one way.
struct Piece {
  int position = -1;  // the root position of its first gene
  bool reverse = false;
  std::vector<int> genes;  // signed, in drawing order
  std::string label;       // of a merged run: its first and last gene
};

// With `merge`, a piece runs on while the root joins its last gene to the next one the same way.
std::vector<Piece> Pieces(const Chromosome& c, const int32_t* rootPartner,
                          const std::vector<int>& rootPosition, bool merge, const GenomeModel& genome) {
  std::vector<Piece> pieces;
  for (int g : c.genes) {
    if (merge && !pieces.empty() && rootPartner[pieces.back().genes.back()] == -g) {
      pieces.back().genes.push_back(g);
      continue;
    }
    pieces.push_back(Piece{rootPosition[std::abs(g)], g < 0, {g}, {}});
  }
  if (merge) {
    for (Piece& piece : pieces) {
      piece.label = genome.geneNames[std::abs(piece.genes.front()) - 1];
      if (piece.genes.size() > 1)
        piece.label += " \u2026 " + genome.geneNames[std::abs(piece.genes.back()) - 1];
    }
  }
  return pieces;
}

// A chromosome read the other way: its genes in reverse order, each with the other sign.
Chromosome Reversed(const Chromosome& c) {
  Chromosome reversed = c;
  std::reverse(reversed.genes.begin(), reversed.genes.end());
  for (int& g : reversed.genes) g = -g;
  return reversed;
}

// A chromosome the way that best matches the root: more genes read as the root reads them, then
// more steps forward along the root; a circular one starts at its gene first in the root. Ties
// go to the smaller list of (root position, sign), so that equal chromosomes are drawn alike.
Chromosome AlongTheRoot(const Chromosome& c, const std::vector<int>& rootPosition,
                        const std::vector<int>& rootSign) {
  const auto key = [&](const Chromosome& x) {
    std::vector<long> k;
    for (int g : x.genes) {
      const int p = rootPosition[std::abs(g)];
      k.push_back((p < 0 ? (1L << 40) + std::abs(g) : p) * 2 + (g < 0 ? 1 : 0));
    }
    return k;
  };
  const auto startAtFirst = [&](Chromosome x) {
    if (x.circular && !x.genes.empty()) {
      const std::vector<long> k = key(x);
      std::rotate(x.genes.begin(), x.genes.begin() + (std::min_element(k.begin(), k.end()) - k.begin()),
                  x.genes.end());
    }
    return x;
  };
  long agree = 0, forward = 0;
  for (size_t i = 0; i < c.genes.size(); ++i) {
    const int g = c.genes[i];
    if (rootPosition[std::abs(g)] >= 0) agree += (g < 0 ? -1 : 1) == rootSign[std::abs(g)] ? 1 : -1;
    if (i + 1 < c.genes.size()) {
      const int p = rootPosition[std::abs(g)], q = rootPosition[std::abs(c.genes[i + 1])];
      if (p >= 0 && q >= 0) forward += q > p ? 1 : -1;
    }
  }
  const Chromosome asIs = startAtFirst(c), other = startAtFirst(Reversed(c));
  if (agree != 0) return agree > 0 ? asIs : other;
  if (forward != 0) return forward > 0 ? asIs : other;
  return key(other) < key(asIs) ? other : asIs;
}

// An arrow from x to x + width pointing right (or left when reverse), centred on y.
std::string Arrow(double x, double y, double width, bool reverse, const std::string& fill) {
  const double h = kRow * 0.36;
  const double tip = std::min(7.0, width * 0.4);
  std::string points;
  auto point = [&](double px, double py) { points += Number(px) + "," + Number(py) + " "; };
  if (!reverse) {
    point(x, y - h), point(x + width - tip, y - h), point(x + width, y), point(x + width - tip, y + h),
        point(x, y + h);
  } else {
    point(x + width, y - h), point(x + tip, y - h), point(x, y), point(x + tip, y + h),
        point(x + width, y + h);
  }
  return "<polygon points=\"" + points + "\" fill=\"" + fill + "\" stroke=\"#333\" stroke-width=\"0.5\"/>";
}

bool AnyAdded(const DrawOptions& options) {
  if (options.support == nullptr) return false;
  for (const auto& entry : *options.support) {
    if (entry.second.added) return true;
  }
  return false;
}

}  // namespace

AdjacencySupport AdjacencySupportOf(const std::vector<SupportRow>& rows) {
  AdjacencySupport support;
  for (const SupportRow& row : rows) {
    if (row.kind == "adjacency") support[{row.node, row.item}] = {row.share, row.source == "completion"};
  }
  return support;
}

std::vector<int> RootPositions(const Reconstruction& r) {
  std::vector<int> position(r.genome.GeneCount() + 1, -1);
  int next = 0;
  for (const Chromosome& c : r.Chromosomes(0)) {
    for (int g : c.genes) position[std::abs(g)] = next++;
  }
  return position;
}

namespace {

std::vector<std::string> LegendLines(const Reconstruction& r, bool merge, const DrawOptions& options) {
  return {
      "Reconstruction: assignment cost " + r.report.costText + ", " + std::to_string(r.genome.GeneCount()) +
          " genes",
      "On each branch: r rearrangements, -genes lost, +genes gained. (C): circular chromosome.",
      std::string(merge ? "Arrows: runs of genes the root holds together, named by their first and last gene "
                          "(first \u2026 last)"
                        : "Arrows: genes, pointing the way they are read") +
          ", coloured along the root's gene order; grey: not in the root." +
          (options.support ? " \u25bc above a joint: held by under half the settings." : "") +
          (AnyAdded(options) ? " \u25bd: joint added after the search." : "")};
}

double LegendWidth(const Reconstruction& r, bool merge, const DrawOptions& options) {
  const std::vector<std::string> lines = LegendLines(r, merge, options);
  return std::max(static_cast<double>(lines[0].size()) * 7.6,
                  static_cast<double>(std::max(lines[1].size(), lines[2].size())) * kLegendCharWidth);
}

// Where everything goes: one band of rows per node, in tree order with each internal node after
// its first child's subtree, so that every branch is a short vertical and a horizontal line.
struct Layout {
  std::vector<int> order;
  std::vector<int> depth;
  std::vector<double> nodeY;
  std::vector<std::vector<Chromosome>> chromosomes;
  std::vector<std::vector<std::string>> rowName;  // per node, per row: its chromosome's name
  double row = kRow;                              // a row's height: more with marks above the joints
  std::vector<int> rootPosition;
  int rootGenes = 0;
  const int32_t* rootPartner = nullptr;
  bool merge = false;
  double treeRight = 0, genomesLeft = 0, width = 0, height = 0;
  std::vector<double> nodeX;
  double unitWidth = 0;  // pixels per unit of branch length in a phylogram; 0 for levels

  double NodeX(int n) const { return nodeX[n]; }
  double PieceWidth(const Piece& piece) const {
    if (!merge) return kGeneWidth - 2;
    // Wide enough for its label, so that a picture without hover says which genes are where.
    return std::max(20.0 + static_cast<double>(piece.genes.size()) * 1.5,
                    static_cast<double>(piece.label.size()) * kSmallCharWidth + 10);
  }
};

// Every node's x: by branch length from the root when every branch has one (a phylogram),
// otherwise one level per branch.
void PlaceNodes(const TreeModel& tree, Layout& l) {
  const int deepest = *std::max_element(l.depth.begin(), l.depth.end());
  std::vector<double> distance(tree.lastIndex + 1, 0.0);
  bool lengths = deepest > 0;
  for (int n : l.order) {
    if (n == 0) continue;
    const std::string& text = n < static_cast<int>(tree.branchLength.size()) ? tree.branchLength[n] : "";
    char* end = nullptr;
    const double length = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !(length >= 0) || !std::isfinite(length))
      lengths = false;
  }
  l.nodeX.assign(tree.lastIndex + 1, kMargin);
  if (lengths) {
    // Parents come before their children in node order.
    double farthest = 0;
    for (int n : tree.nodes) {
      if (n == 0) continue;
      distance[n] = distance[tree.parentNode[n]] + std::strtod(tree.branchLength[n].c_str(), nullptr);
      farthest = std::max(farthest, distance[n]);
    }
    // Lengths so large that they add up to infinity, or so small that the scale is infinite,
    // cannot be drawn to scale.
    const double unit = std::max(deepest * kLevel, 160.0) / farthest;
    if (farthest > 0 && std::isfinite(farthest) && std::isfinite(unit)) {
      l.unitWidth = unit;
      for (int n : tree.nodes) l.nodeX[n] = kMargin + distance[n] * l.unitWidth;
      return;
    }
  }
  for (int n : tree.nodes) l.nodeX[n] = kMargin + l.depth[n] * kLevel;
}

void OrderRows(const TreeModel& tree, Layout& l) {
  l.depth.assign(tree.lastIndex + 1, 0);
  std::vector<std::pair<int, size_t>> stack = {{0, 0}};
  while (!stack.empty()) {
    auto [node, next] = stack.back();
    stack.pop_back();
    const std::vector<int>& children = tree.childList[node];
    if (next == 1 || (children.empty() && next == 0)) l.order.push_back(node);
    if (next < children.size()) {
      stack.emplace_back(node, next + 1);
      const int child = children[next];
      l.depth[child] = l.depth[node] + 1;
      stack.emplace_back(child, 0);
    }
  }
}

Layout MakeLayout(const Reconstruction& r, const DrawOptions& options) {
  Layout l;
  l.rootPosition = RootPositions(r);
  for (int p : l.rootPosition) l.rootGenes += p >= 0 ? 1 : 0;
  l.rootPartner = r.structures.Partner(0);
  OrderRows(r.tree, l);
  PlaceNodes(r.tree, l);
  std::vector<int> rootSign(r.genome.GeneCount() + 1, 1);
  for (const Chromosome& c : r.Chromosomes(0)) {
    for (int g : c.genes) rootSign[std::abs(g)] = g < 0 ? -1 : 1;
  }
  l.chromosomes.assign(r.tree.lastIndex + 1, {});
  l.rowName.assign(r.tree.lastIndex + 1, {});
  if (options.support != nullptr) l.row = kRow + 6;
  int mostGenes = 0;
  double nameWidth = 0, rowNameWidth = 0;
  for (int n : l.order) {
    // Every genome drawn along the root, chromosomes in the order of their first gene there, each
    // named as "output" (or the species' seqids) name it.
    const std::vector<Chromosome> listed = r.Chromosomes(n);
    std::vector<std::string> names;
    if (!r.IsAncestor(n) && options.genes != nullptr) {
      for (const SpeciesChromosome& c : SpeciesChromosomesOf(r, n, options.genes)) names.push_back(c.name);
    }
    for (size_t k = 0; k < listed.size(); ++k) {
      l.chromosomes[n].push_back(AlongTheRoot(listed[k], l.rootPosition, rootSign));
      if (names.size() <= k) names.push_back(std::to_string(k + 1));
    }
    const auto first = [&](const Chromosome& c) {
      long lowest = std::numeric_limits<long>::max();
      for (int g : c.genes) {
        const int p = l.rootPosition[std::abs(g)];
        lowest = std::min(lowest, p >= 0 ? static_cast<long>(p) : (1L << 40) + std::abs(g));
      }
      return lowest;
    };
    std::vector<size_t> rows(listed.size());
    for (size_t k = 0; k < rows.size(); ++k) rows[k] = k;
    std::stable_sort(rows.begin(), rows.end(), [&](size_t a, size_t b) {
      return first(l.chromosomes[n][a]) < first(l.chromosomes[n][b]);
    });
    std::vector<Chromosome> sorted;
    for (size_t k : rows) {
      sorted.push_back(l.chromosomes[n][k]);
      l.rowName[n].push_back(names[k]);
      rowNameWidth = std::max(rowNameWidth, static_cast<double>(names[k].size()) * kSmallCharWidth * 1.2);
    }
    l.chromosomes[n] = std::move(sorted);
    int genes = 0;
    for (const Chromosome& c : l.chromosomes[n]) genes += static_cast<int>(c.genes.size());
    mostGenes = std::max(mostGenes, genes);
    nameWidth = std::max(nameWidth, static_cast<double>(r.nodeName[n].size()) * kCharWidth * 1.15);
  }
  l.merge = mostGenes > options.mergeAbove;
  l.treeRight = *std::max_element(l.nodeX.begin(), l.nodeX.end());
  l.genomesLeft = l.treeRight + nameWidth + rowNameWidth + 30;
  l.nodeY.assign(r.tree.lastIndex + 1, 0);
  double y = kMargin + 58;
  double widest = 0;
  for (int n : l.order) {
    l.nodeY[n] = y + l.row / 2;
    y += std::max<int>(1, static_cast<int>(l.chromosomes[n].size())) * l.row + 8;
    for (const Chromosome& c : l.chromosomes[n]) {
      double width = 0;
      for (const Piece& piece : Pieces(c, l.rootPartner, l.rootPosition, l.merge, r.genome))
        width += l.PieceWidth(piece) + 2;
      widest = std::max(widest, width);
    }
  }
  l.width = std::max(
      {l.genomesLeft + widest + 40 + kMargin, 720.0, kMargin * 2 + LegendWidth(r, l.merge, options)});
  l.height = y + kMargin + (l.unitWidth > 0 ? 28 : 0);
  return l;
}

void DrawLegend(const Reconstruction& r, const Layout& l, const DrawOptions& options, Canvas& svg) {
  const std::vector<std::string> lines = LegendLines(r, l.merge, options);
  svg.Text(kMargin, kMargin + 12, lines[0], "font-size=\"13\" font-weight=\"bold\"");
  svg.Text(kMargin, kMargin + 28, lines[1], "font-size=\"10\" fill=\"#444\"");
  svg.Text(kMargin, kMargin + 42, lines[2], "font-size=\"10\" fill=\"#444\"");
  if (l.unitWidth > 0) {
    // A scale bar of a round length, about a quarter of the tree's width.
    const double target = (l.treeRight - kMargin) / 4 / l.unitWidth;
    const double magnitude = std::pow(10.0, std::floor(std::log10(target)));
    const double length = target >= 5 * magnitude   ? 5 * magnitude
                          : target >= 2 * magnitude ? 2 * magnitude
                                                    : magnitude;
    const double y = l.height - kMargin - 8;
    svg.Line(kMargin, y, kMargin + length * l.unitWidth, y, "stroke=\"#222\" stroke-width=\"1.2\"");
    char text[48];
    std::snprintf(text, sizeof text, "%g (branch length)", length);
    svg.Text(kMargin, y + 12, text, "font-size=\"9\" fill=\"#444\"");
  }
}

// From each parent a vertical line at its x, then across to the child, with the branch's figures;
// every node's dot and name.
void DrawTree(const Reconstruction& r, const std::vector<BranchFigures>& branches, const Layout& l,
              Canvas& svg) {
  std::vector<const BranchFigures*> figuresOf(r.tree.lastIndex + 1, nullptr);
  for (const BranchFigures& b : branches) figuresOf[b.child] = &b;
  for (int n : l.order) {
    if (n == 0) continue;
    const int p = r.tree.parentNode[n];
    svg.Line(l.NodeX(p), l.nodeY[p], l.NodeX(p), l.nodeY[n], "stroke=\"#222\" stroke-width=\"1.2\"");
    svg.Line(l.NodeX(p), l.nodeY[n], l.NodeX(n), l.nodeY[n], "stroke=\"#222\" stroke-width=\"1.2\"");
    if (const BranchFigures* b = figuresOf[n]) {
      char label[64];
      std::snprintf(label, sizeof label, "r%d -%zu +%zu", b->rearrangements, b->genesLost.size(),
                    b->genesGained.size());
      svg.Text(l.NodeX(p) + 3, l.nodeY[n] - 3, label, "font-size=\"8\" fill=\"#a33\"");
    }
  }
  for (int n : l.order) {
    const bool ancestor = r.IsAncestor(n);
    svg.Add("<circle cx=\"" + Number(l.NodeX(n)) + "\" cy=\"" + Number(l.nodeY[n]) + "\" r=\"" +
            (ancestor ? "3" : "2") + "\" fill=\"" + (ancestor ? "#225" : "#222") + "\"/>");
    // The name at the start of the genomes' column, joined to the node by a dotted line.
    svg.Line(l.NodeX(n) + 3, l.nodeY[n], l.treeRight + 4, l.nodeY[n],
             "stroke=\"#bbb\" stroke-dasharray=\"1,3\"");
    svg.Text(l.treeRight + 8, l.nodeY[n] + 3.5, r.nodeName[n],
             std::string("font-size=\"10\"") + (ancestor ? " font-weight=\"bold\" fill=\"#225\"" : ""));
  }
}

// Red dashes after the adjacencies of an ancestor's chromosome that under half the settings'
// structures have: after gene a, at its share of its piece's width.
void DrawWeakJoints(const Reconstruction& r, int node, const Chromosome& c, const std::vector<Piece>& pieces,
                    const std::vector<double>& pieceLeft, const Layout& l, double rowY,
                    const AdjacencySupport& support, Canvas& svg) {
  size_t at = 0;
  for (size_t k = 0; k + 1 < c.genes.size() + (c.circular ? 1 : 0); ++k) {
    const int a = c.genes[k];
    const int b = c.genes[(k + 1) % c.genes.size()];
    while (at + 1 < pieces.size() &&
           std::find(pieces[at].genes.begin(), pieces[at].genes.end(), a) == pieces[at].genes.end()) {
      ++at;
    }
    // The chromosome may be drawn the other way from "output": the joint read either way.
    auto found =
        support.find({r.nodeName[node], SignedGeneName(r.genome, a) + " " + SignedGeneName(r.genome, b)});
    if (found == support.end())
      found =
          support.find({r.nodeName[node], SignedGeneName(r.genome, -b) + " " + SignedGeneName(r.genome, -a)});
    if (found == support.end() || (found->second.share >= 0.5 && !found->second.added)) continue;
    const std::vector<int>& held = pieces[at].genes;
    const double share = static_cast<double>(std::find(held.begin(), held.end(), a) - held.begin() + 1) /
                         static_cast<double>(held.size());
    const double jointX = pieceLeft[at] + share * l.PieceWidth(pieces[at]) + 1;
    // A mark above the arrows, clear of their labels and in no colour of the gradient: open for a
    // joint added after the search, filled for a weak joint of the search.
    const double top = rowY - kRow * 0.36 - 1;
    svg.Add("<polygon points=\"" + Number(jointX - 3.5) + "," + Number(top - 5.5) + " " +
            Number(jointX + 3.5) + "," + Number(top - 5.5) + " " + Number(jointX) + "," + Number(top) +
            "\" fill=\"" + (found->second.added ? "#fff" : "#111") +
            "\" stroke=\"#111\" stroke-width=\"0.8\"/>");
  }
}

// One chromosome as a row of arrows, its genes named where they fit.
void DrawChromosome(const Reconstruction& r, int node, const Chromosome& c, const std::string& name,
                    const Layout& l, double rowY, const DrawOptions& options, Canvas& svg) {
  double x = l.genomesLeft;
  svg.Text(x - 6, rowY + 3, name, "font-size=\"8\" fill=\"#666\" text-anchor=\"end\"");
  const std::vector<Piece> pieces = Pieces(c, l.rootPartner, l.rootPosition, l.merge, r.genome);
  std::vector<double> pieceLeft;
  for (const Piece& piece : pieces) {
    const double w = l.PieceWidth(piece);
    std::string title;
    for (int g : piece.genes) title += GeneLabel(r, g) + " ";
    svg.Add("<g><title>" + Escape(title) + "</title>" +
            Arrow(x, rowY, w, piece.reverse, RootColour(piece.position, l.rootGenes)) + "</g>");
    const std::string& gene = r.genome.geneNames[std::abs(piece.genes[0]) - 1];
    if (l.merge) {
      svg.Text(x + w / 2, rowY + 2.5, piece.label, "font-size=\"7\" text-anchor=\"middle\"");
    } else if (static_cast<double>(gene.size()) * kCharWidth <= w - 8) {
      svg.Text(x + w / 2, rowY + 3, gene, "font-size=\"9\" text-anchor=\"middle\"");
    }
    pieceLeft.push_back(x);
    x += w + 2;
  }
  if (c.circular) svg.Text(x + 2, rowY + 3.5, "(C)", "font-size=\"9\" fill=\"#555\"");
  if (options.support != nullptr && r.IsAncestor(node)) {
    DrawWeakJoints(r, node, c, pieces, pieceLeft, l, rowY, *options.support, svg);
  }
}

}  // namespace

std::string DrawSvg(const Reconstruction& r, const std::vector<BranchFigures>& branches,
                    const DrawOptions& options) {
  const Layout l = MakeLayout(r, options);
  Canvas svg;
  DrawLegend(r, l, options, svg);
  DrawTree(r, branches, l, svg);
  for (int n : l.order) {
    double rowY = l.nodeY[n];
    for (size_t k = 0; k < l.chromosomes[n].size(); ++k) {
      DrawChromosome(r, n, l.chromosomes[n][k], l.rowName[n][k], l, rowY, options, svg);
      rowY += l.row;
    }
  }
  // Renderers refuse images of more than 32,767 pixels a side: a larger drawing is scaled down
  // to fit, its coordinates kept, so that a viewer zooms into it.
  const double scale = std::min(1.0, kLargestSide / std::max(l.width, l.height));
  return SvgDocument(l.width, l.height, svg.body, scale);
}

}  // namespace ancestral
