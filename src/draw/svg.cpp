#include "draw/svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace ancestral {

namespace {

constexpr double kRow = 18;        // height of one chromosome row
constexpr double kLevel = 46;      // horizontal step of the tree per level
constexpr double kGeneWidth = 40;  // one gene arrow, when genes are drawn one by one
constexpr double kMargin = 16;
constexpr double kCharWidth = 5.6;  // at font-size 9, for deciding whether a name fits

std::string Escape(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // Control bytes are not allowed in XML; show them as "?".
        out += (c < 0x20 && c != '\t') ? '?' : static_cast<char>(c);
    }
  }
  return out;
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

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
};

// With `merge`, a piece runs on while the root joins its last gene to the next one the same way.
std::vector<Piece> Pieces(const Chromosome& c, const int32_t* rootPartner,
                          const std::vector<int>& rootPosition, bool merge) {
  std::vector<Piece> pieces;
  for (int g : c.genes) {
    if (merge && !pieces.empty() && rootPartner[pieces.back().genes.back()] == -g) {
      pieces.back().genes.push_back(g);
      continue;
    }
    pieces.push_back(Piece{rootPosition[std::abs(g)], g < 0, {g}});
  }
  return pieces;
}

struct Canvas {
  std::string body;
  void Add(const std::string& element) { body += element + "\n"; }
  void Line(double x1, double y1, double x2, double y2, const std::string& style) {
    Add("<line x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) + "\" x2=\"" + Number(x2) + "\" y2=\"" +
        Number(y2) + "\" " + style + "/>");
  }
  void Text(double x, double y, const std::string& text, const std::string& style) {
    Add("<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" " + style + ">" + Escape(text) + "</text>");
  }
};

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

}  // namespace

bool ReadSupportTable(const std::vector<std::string>& lines, AdjacencySupport& support,
                      std::string& problem) {
  support.clear();
  for (size_t k = 1; k < lines.size(); ++k) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
      const size_t tab = lines[k].find('\t', start);
      fields.push_back(lines[k].substr(start, tab == std::string::npos ? tab : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    char* end = nullptr;
    const double share = fields.size() == 5 ? std::strtod(fields[3].c_str(), &end) : 0.0;
    if (fields.size() != 5 || end != fields[3].c_str() + fields[3].size() || fields[3].empty()) {
      problem = "line " + std::to_string(k + 1) +
                ": expected node, kind, item, support and settings, tab-separated";
      return false;
    }
    if (fields[1] == "adjacency") support[{fields[0], fields[2]}] = share;
  }
  return true;
}

std::vector<int> RootPositions(const Reconstruction& r) {
  std::vector<int> position(r.genome.GeneCount() + 1, -1);
  int next = 0;
  for (const Chromosome& c : r.Chromosomes(0)) {
    for (int g : c.genes) position[std::abs(g)] = next++;
  }
  return position;
}

std::string DrawSvg(const Reconstruction& r, const std::vector<BranchFigures>& branches,
                    const DrawOptions& options) {
  const TreeModel& tree = r.tree;
  const GenomeModel& genome = r.genome;
  const std::vector<int> rootPosition = RootPositions(r);
  int rootGenes = 0;
  for (int p : rootPosition) rootGenes += p >= 0 ? 1 : 0;
  const int32_t* rootPartner = r.structures.Partner(0);
  int mostGenes = 0;
  for (int n = 0; n <= tree.lastNode; ++n) {
    if (!tree.IsNode(n)) continue;
    int genes = 0;
    for (const Chromosome& c : r.Chromosomes(n)) genes += static_cast<int>(c.genes.size());
    mostGenes = std::max(mostGenes, genes);
  }
  const bool merge = mostGenes > options.mergeAbove;

  // Rows in order: a node's first child's subtree, the node, then its other children's subtrees.
  std::vector<int> order;
  std::vector<int> depth(tree.lastNode + 1, 0);
  int deepest = 0;
  std::vector<std::pair<int, size_t>> stack = {{0, 0}};
  while (!stack.empty()) {
    auto [node, next] = stack.back();
    stack.pop_back();
    const std::vector<int>& children = tree.childList[node];
    if (next == 1 || (children.empty() && next == 0)) order.push_back(node);
    if (next < children.size()) {
      stack.emplace_back(node, next + 1);
      const int child = children[next];
      depth[child] = depth[node] + 1;
      deepest = std::max(deepest, depth[child]);
      stack.emplace_back(child, 0);
    }
  }

  double nameWidth = 0;
  for (int n : order) nameWidth = std::max(nameWidth, r.nodeName[n].size() * kCharWidth * 1.15);
  const double treeRight = kMargin + deepest * kLevel;
  const double genomesLeft = treeRight + nameWidth + 24;
  const double top = kMargin + 58;
  std::vector<double> nodeY(tree.lastNode + 1, 0);
  std::vector<std::vector<Chromosome>> chromosomes(tree.lastNode + 1);
  double y = top;
  double widest = 0;
  for (int n : order) {
    chromosomes[n] = r.Chromosomes(n);
    const int rows = std::max<int>(1, static_cast<int>(chromosomes[n].size()));
    nodeY[n] = y + kRow / 2;
    y += rows * kRow + 8;
    for (const Chromosome& c : chromosomes[n]) {
      const double width =
          merge ? Pieces(c, rootPartner, rootPosition, true).size() * 22.0 + c.genes.size() * 1.5
                : c.genes.size() * kGeneWidth;
      widest = std::max(widest, width);
    }
  }
  const double width = std::max(genomesLeft + widest + 40 + kMargin, 720.0);
  const double height = y + kMargin;

  Canvas svg;
  svg.Text(kMargin, kMargin + 12,
           "Reconstruction: assignment cost " + r.report.costText + ", " +
               std::to_string(genome.GeneCount()) + " genes",
           "font-size=\"13\" font-weight=\"bold\"");
  svg.Text(kMargin, kMargin + 28,
           "On each branch: r rearrangements, -genes lost, +genes gained. (C): circular chromosome.",
           "font-size=\"10\" fill=\"#444\"");
  svg.Text(kMargin, kMargin + 42,
           std::string(merge ? "Arrows: runs of genes the root holds together (hover for the genes)"
                             : "Arrows: genes, pointing the way they are read") +
               ", coloured along the root's gene order; grey: not in the root." +
               (options.support ? " Red dashes: adjacency held by under half the settings." : ""),
           "font-size=\"10\" fill=\"#444\"");

  // The tree: from each parent a vertical line at its x, then across to the child.
  std::vector<const BranchFigures*> figuresOf(tree.lastNode + 1, nullptr);
  for (const BranchFigures& b : branches) figuresOf[b.child] = &b;
  auto nodeX = [&](int n) { return kMargin + depth[n] * kLevel; };
  for (int n : order) {
    if (n == 0) continue;
    const int p = tree.parentNode[n];
    svg.Line(nodeX(p), nodeY[p], nodeX(p), nodeY[n], "stroke=\"#222\" stroke-width=\"1.2\"");
    svg.Line(nodeX(p), nodeY[n], nodeX(n), nodeY[n], "stroke=\"#222\" stroke-width=\"1.2\"");
    if (const BranchFigures* b = figuresOf[n]) {
      const std::string label = "r" + std::to_string(b->rearrangements) + " -" +
                                std::to_string(b->genesLost.size()) + " +" +
                                std::to_string(b->genesGained.size());
      svg.Text(nodeX(p) + 3, nodeY[n] - 3, label, "font-size=\"8\" fill=\"#a33\"");
    }
  }
  for (int n : order) {
    const bool ancestor = r.IsAncestor(n);
    svg.Add("<circle cx=\"" + Number(nodeX(n)) + "\" cy=\"" + Number(nodeY[n]) + "\" r=\"" +
            (ancestor ? "3" : "2") + "\" fill=\"" + (ancestor ? "#225" : "#222") + "\"/>");
    // The name at the start of the genomes' column, joined to the node by a dotted line.
    svg.Line(nodeX(n) + 3, nodeY[n], treeRight + 4, nodeY[n], "stroke=\"#bbb\" stroke-dasharray=\"1,3\"");
    svg.Text(treeRight + 8, nodeY[n] + 3.5, r.nodeName[n],
             std::string("font-size=\"10\"") + (ancestor ? " font-weight=\"bold\" fill=\"#225\"" : ""));
  }

  // Every node's chromosomes, one row each.
  for (int n : order) {
    double rowY = nodeY[n];
    for (const Chromosome& c : chromosomes[n]) {
      double x = genomesLeft;
      const std::vector<Piece> pieces = Pieces(c, rootPartner, rootPosition, merge);
      std::vector<double> pieceLeft, pieceRight;
      for (const Piece& piece : pieces) {
        const double w = merge ? 20.0 + piece.genes.size() * 1.5 : kGeneWidth - 2;
        std::string title;
        for (int g : piece.genes) title += (g < 0 ? "-" : "+") + genome.geneNames[std::abs(g) - 1] + " ";
        svg.Add("<g><title>" + Escape(title) + "</title>" +
                Arrow(x, rowY, w, piece.reverse, RootColour(piece.position, rootGenes)) + "</g>");
        if (!merge) {
          const std::string& name = genome.geneNames[std::abs(piece.genes[0]) - 1];
          if (name.size() * kCharWidth <= w - 8) {
            svg.Text(x + w / 2, rowY + 3, name, "font-size=\"9\" text-anchor=\"middle\"");
          }
        }
        pieceLeft.push_back(x);
        pieceRight.push_back(x + w);
        x += w + 2;
      }
      if (c.circular) svg.Text(x + 2, rowY + 3.5, "(C)", "font-size=\"9\" fill=\"#555\"");
      // Weak joints: adjacencies of an ancestor that under half the settings' structures have.
      if (options.support != nullptr && r.IsAncestor(n)) {
        size_t at = 0;
        for (size_t k = 0; k + 1 < c.genes.size() + (c.circular ? 1 : 0); ++k) {
          const int a = c.genes[k];
          const int b = c.genes[(k + 1) % c.genes.size()];
          while (at + 1 < pieces.size() &&
                 std::find(pieces[at].genes.begin(), pieces[at].genes.end(), a) == pieces[at].genes.end()) {
            ++at;
          }
          const std::string item = std::string(a < 0 ? "-" : "+") + genome.geneNames[std::abs(a) - 1] + " " +
                                   (b < 0 ? "-" : "+") + genome.geneNames[std::abs(b) - 1];
          const auto found = options.support->find({r.nodeName[n], item});
          if (found == options.support->end() || found->second >= 0.5) continue;
          // After gene a: at its share of the piece's width when the piece holds several genes.
          const std::vector<int>& held = pieces[at].genes;
          const double share =
              static_cast<double>(std::find(held.begin(), held.end(), a) - held.begin() + 1) /
              static_cast<double>(held.size());
          const double jointX = pieceLeft[at] + share * (pieceRight[at] - pieceLeft[at]) + 1;
          svg.Line(jointX, rowY - kRow / 2, jointX, rowY + kRow / 2,
                   "stroke=\"#d00\" stroke-width=\"2\" stroke-dasharray=\"2,2\"");
        }
      }
      rowY += kRow;
    }
  }

  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
         Number(width) + "\" height=\"" + Number(height) + "\" viewBox=\"0 0 " + Number(width) + " " +
         Number(height) +
         "\" font-family=\"sans-serif\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n" +
         svg.body + "</svg>\n";
}

}  // namespace ancestral
