/*
 * Turns a reconstruction into two SVG drawings, returned as strings. PaintSvg makes two passes: it
 * first measures the chromosomes of the species asked for, because one scale and one page width
 * serve them all, then draws bars and lays the segments over them. DotplotSvg gives the genes that
 * a species and an ancestor share a rank on two axes and draws a square where the ranks meet. Both
 * collect shapes in a Canvas, where later shapes cover earlier ones, and hand its body to
 * SvgDocument at the end. Chromosome numbers for colours count from 1.
 */
#include "draw/paint.h"

#include <algorithm>
#include <cstdlib>

#include "draw/svg_canvas.h"
#include "results/segments.h"

namespace ancestral {

namespace {

constexpr double kMargin = 16;
constexpr double kBarWidth = 14;
constexpr double kBarHeight = 180;       // the longest chromosome painted
// Text is not measured, so column widths are estimated from these widths per character.
constexpr double kNameCharWidth = 6.4;   // at font-size 11
constexpr double kLabelCharWidth = 5.0;  // at font-size 8
constexpr double kLegendItem = 104;
constexpr const char* kSame = "#1f5fbf";
constexpr const char* kReversed = "#c0392b";

// Twenty colours told apart on screen and in print; light grey stays the colour of "no stretch".
constexpr const char* kPalette[] = {"#e6194b", "#3cb44b", "#ffe119", "#4363d8", "#f58231",
                                    "#911eb4", "#42d4f4", "#f032e6", "#bfef45", "#fabed4",
                                    "#469990", "#dcbeff", "#9a6324", "#fffac8", "#800000",
                                    "#aaffc3", "#808000", "#ffd8b1", "#000075", "#2f4f4f"};
constexpr int kPaletteSize = sizeof kPalette / sizeof kPalette[0];

// The palette's colours under which black text would not read.
bool Dark(int number) {
  // `number` counts from 1: 1 and 21 both take entry 0.
  const std::string colour = kPalette[(number - 1) % kPaletteSize];
  const int red = std::stoi(colour.substr(1, 2), nullptr, 16),
            green = std::stoi(colour.substr(3, 2), nullptr, 16),
            blue = std::stoi(colour.substr(5, 2), nullptr, 16);
  // The weights sum to 1000, so the brightness stays in integers, scaled by 1000. #ffe119 gives
  // 76245 + 132075 + 2850 = 211170 and takes black text; #000075 gives 13338 and takes white.
  return 299 * red + 587 * green + 114 * blue < 128000;
}

// 1 to 20 are plain, 21 to 40 striped, 41 to 60 plain again, so 41 looks like 1.
bool Striped(int number) {
  return (number - 1) / kPaletteSize % 2 == 1;
}

// A swatch of ancestral chromosome `number`: its colour, striped for the second twenty.
void Swatch(Canvas& svg, double x, double y, double width, double height, int number) {
  // The colour goes first, since the stripes are white bands with gaps through which it must show.
  // The fill url(#stripes) resolves only in a document that holds kStripes.
  svg.Rect(x, y, width, height, "fill=\"" + ChromosomeColour(number) + "\"");
  if (Striped(number)) svg.Rect(x, y, width, height, "fill=\"url(#stripes)\"");
}

constexpr const char* kStripes =
    "<defs><pattern id=\"stripes\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
    "patternTransform=\"rotate(45)\"><rect width=\"2.5\" height=\"6\" fill=\"white\" "
    "fill-opacity=\"0.75\"/></pattern></defs>";

// Only exactly 1 takes the singular; 0 reads "0 genes".
std::string Count(long long value, const char* one, const char* many) {
  return std::to_string(value) + " " + (value == 1 ? one : many);
}

}  // namespace

// Gives the colour without the stripes, so 1 and 21 come out equal; telling them apart takes
// Striped as well.
std::string ChromosomeColour(int number) {
  return kPalette[(number - 1) % kPaletteSize];
}

// `species` holds node indices, and the rows follow its order. `genes` may be null, and then the
// caption says that every gene has the same length.
std::string PaintSvg(const Reconstruction& r, int ancestor, const std::vector<int>& species,
                     const std::vector<GeneRow>* genes) {
  const std::vector<Chromosome> ancestral = r.Chromosomes(ancestor);
  const int ancestralCount = static_cast<int>(ancestral.size());
  std::vector<std::vector<SpeciesChromosome>> chromosomes;
  // The longest chromosome of all the species sets one scale, so bars compare across rows.
  // Starting at 1 keeps the divisions by it defined when there is nothing to measure.
  long long longest = 1;
  size_t widest = 1, mostChromosomes = 1, longestLabel = 1;
  for (int s : species) {
    chromosomes.push_back(SpeciesChromosomesOf(r, s, genes));
    for (const SpeciesChromosome& c : chromosomes.back()) {
      longest = std::max(longest, c.length);
      longestLabel = std::max(longestLabel, c.name.size());
    }
    mostChromosomes = std::max(mostChromosomes, chromosomes.back().size());
    widest = std::max(widest, r.nodeName[s].size());
  }
  const double nameWidth = std::max(static_cast<double>(widest) * kNameCharWidth, 80.0) + 14;
  // The distance between bars grows with the longest label so that neighbouring names stay apart:
  // 8 characters give 48, while 3 give 23 and fall back to 26.
  const double pitch = std::max(26.0, static_cast<double>(longestLabel) * kLabelCharWidth + 8);
  const double legendWidth = 640;
  const double width = std::max(2 * kMargin + nameWidth + static_cast<double>(mostChromosomes) * pitch,
                                2 * kMargin + legendWidth);
  // The page is at least 672 wide, so at least (672 - 32) / 104, rounded down to 6, items fit on a
  // line.
  const int perLine = std::max(1, static_cast<int>((width - 2 * kMargin) / kLegendItem));
  const double legendTop = 72;
  // The division rounds up: 13 chromosomes at 6 per line take 3 lines, so 54 + 28 = 82.
  const double legendHeight = 18.0 * ((ancestralCount + perLine - 1) / perLine) + 28;
  const double rowHeight = kBarHeight + 36;
  const double top = legendTop + legendHeight;
  const double height = top + rowHeight * static_cast<double>(species.size()) + kMargin;

  Canvas svg;
  svg.Add(kStripes);
  int ancestralGenes = 0;
  for (const Chromosome& c : ancestral) ancestralGenes += static_cast<int>(c.genes.size());
  svg.Text(kMargin, 24,
           "The species' chromosomes painted by those of " + r.nodeName[ancestor] + " (" +
               Count(ancestralCount, "chromosome", "chromosomes") + ", " +
               Count(ancestralGenes, "gene", "genes") + ")",
           "font-size=\"14\" font-weight=\"bold\"");
  // The caption goes by the first chromosome of the first species; the tests before it keep
  // front() off empty vectors.
  std::string scale = genes != nullptr && !chromosomes.empty() && !chromosomes.front().empty() &&
                              chromosomes.front().front().basePairs
                          ? "bars to base pairs"
                          : "every gene the same length";
  svg.Text(kMargin, 38,
           "Each stretch contiguous and collinear in the species and the ancestor takes the colour of its "
           "ancestral chromosome;",
           "font-size=\"10\" fill=\"#444\"");
  svg.Text(kMargin, 50,
           "a black edge on its right: it reads the other way there; a white line: where two meet;",
           "font-size=\"10\" fill=\"#444\"");
  svg.Text(kMargin, 62, "grey: genes the ancestor lacks; " + scale + ".", "font-size=\"10\" fill=\"#444\"");
  for (int k = 0; k < ancestralCount; ++k) {
    const double x = kMargin + kLegendItem * (k % perLine), y = legendTop + 18.0 * (k / perLine);
    Swatch(svg, x, y, 12, 12, k + 1);
    svg.Rect(x, y, 12, 12, "fill=\"none\" stroke=\"#555\" stroke-width=\"0.5\"");
    svg.Text(x + 16, y + 10,
             std::to_string(k + 1) + ": " +
                 Count(static_cast<long long>(ancestral[k].genes.size()), "gene", "genes"),
             "font-size=\"10\"");
  }

  // One list serves all the rows; the loop below picks out each species by its leaf. It gets the
  // same `genes` as the chromosome lengths above, which its coordinates are drawn against.
  const std::vector<Segment> all = SegmentsOf(r, genes, ancestor);
  for (size_t i = 0; i < species.size(); ++i) {
    const int s = species[i];
    const double rowTop = top + rowHeight * static_cast<double>(i);
    svg.Text(kMargin, rowTop + kBarHeight / 2, r.nodeName[s], "font-size=\"11\" font-weight=\"bold\"");
    svg.Text(kMargin, rowTop + kBarHeight / 2 + 14,
             Count(static_cast<long long>(chromosomes[i].size()), "chromosome", "chromosomes"),
             "font-size=\"9\" fill=\"#555\"");
    // The species' chromosomes by name, for placing its segments.
    std::vector<double> barX(chromosomes[i].size());
    for (size_t c = 0; c < chromosomes[i].size(); ++c) {
      const SpeciesChromosome& chromosome = chromosomes[i][c];
      // Centres the bar in its column: at a pitch of 26 it starts 6 in.
      barX[c] = kMargin + nameWidth + pitch * static_cast<double>(c) + (pitch - kBarWidth) / 2;
      const double h = kBarHeight * static_cast<double>(chromosome.length) / static_cast<double>(longest);
      svg.Rect(barX[c], rowTop, kBarWidth, h, "fill=\"#e4e4e4\"");
      svg.Text(barX[c] + kBarWidth / 2, rowTop + h + 11, chromosome.name,
               "font-size=\"8\" text-anchor=\"middle\"");
    }
    // This index moves only forward within a species, stepping over chromosomes that have no
    // segment. It therefore relies on segments coming in the order of `chromosomes[i]`, and it
    // stops at the last one even if no name matches.
    size_t c = 0;
    for (const Segment& segment : all) {
      if (segment.leaf != s) continue;
      // Segments come along the species' chromosomes in order.
      while (c + 1 < chromosomes[i].size() && chromosomes[i][c].name != segment.seqid) ++c;
      // Positions count from 1 and include both ends, hence start - 1 here and plain end below.
      // With a longest of 100, segment 1-10 covers 0 to 18 and 11-20 starts at 18, leaving no gap.
      const double y0 =
          rowTop + kBarHeight * static_cast<double>(segment.start - 1) / static_cast<double>(longest);
      const double y1 = rowTop + kBarHeight * static_cast<double>(segment.end) / static_cast<double>(longest);
      // A very short stretch keeps a visible height, so it may reach slightly past its true end.
      const double h = std::max(0.8, y1 - y0);
      Swatch(svg, barX[c], y0, kBarWidth, h, segment.ancestralChromosome);
      if (segment.reversed) svg.Rect(barX[c] + kBarWidth - 3, y0, 3, h, "fill=\"#111\"");
      // A white line where a stretch begins, so that two of one colour are told apart.
      if (y0 > rowTop)
        svg.Line(barX[c], y0, barX[c] + kBarWidth, y0, "stroke=\"white\" stroke-width=\"0.8\"");
      // Lower stretches have no room for the number; their colour and the legend must do.
      if (h >= 12) {
        svg.Text(barX[c] + kBarWidth / 2, y0 + h / 2 + 3, std::to_string(segment.ancestralChromosome),
                 std::string("font-size=\"7\" text-anchor=\"middle\" fill=\"") +
                     (Dark(segment.ancestralChromosome) ? "white" : "black") + "\"");
      }
    }
    // The outlines come in a loop of their own, after the segments, which would otherwise cover
    // their inner edge.
    for (size_t k = 0; k < chromosomes[i].size(); ++k) {
      const double h =
          kBarHeight * static_cast<double>(chromosomes[i][k].length) / static_cast<double>(longest);
      svg.Rect(barX[k], rowTop, kBarWidth, h, "fill=\"none\" stroke=\"#444\" stroke-width=\"0.8\" rx=\"2\"");
    }
  }
  return SvgDocument(width, height, svg.body);
}

// Both axes count shared genes only and use the same unit, so the plot is square. That relies on a
// gene lying at most once on either side, which makes the two totals equal.
std::string DotplotSvg(const Reconstruction& r, int ancestor, int species,
                       const std::vector<GeneRow>* genes) {
  const int K = r.genome.GeneCount();
  const std::vector<Chromosome> ancestral = r.Chromosomes(ancestor), leaf = r.Chromosomes(species);
  const std::vector<SpeciesChromosome> names = SpeciesChromosomesOf(r, species, genes);
  // Genes are numbered 1 to K, and the sign gives the reading direction, so lookups go by absolute
  // value and slot 0 stays unused.
  std::vector<uint8_t> inLeaf(K + 1), inAncestor(K + 1);
  for (const Chromosome& c : leaf) {
    for (int g : c.genes) inLeaf[std::abs(g)] = 1;
  }
  for (const Chromosome& c : ancestral) {
    for (int g : c.genes) inAncestor[std::abs(g)] = 1;
  }
  // Each shared gene's chromosome and rank on both sides, counting shared genes only; a side's
  // chromosomes without a shared gene get no cell.
  struct Axis {
    // `chromosome` holds the index of a cell, not of the side's chromosome, and stays -1 for a
    // gene that is not shared.
    std::vector<int> chromosome, rank, sign;  // per gene
    // Has one entry more than `label`, the total, so that cell k always ends at cellStart[k + 1].
    std::vector<long long> cellStart;         // per cell: shared genes before it
    std::vector<std::string> label;           // per cell
    long long total = 0;
  };
  // Chromosomes with 5, 0 and 3 shared genes give cellStart 0, 5, 8 and two labels, those of the
  // first and the third.
  auto makeAxis = [&](const std::vector<Chromosome>& side, const std::vector<uint8_t>& other, auto labelOf) {
    Axis axis;
    axis.chromosome.assign(K + 1, -1), axis.rank.assign(K + 1, 0), axis.sign.assign(K + 1, 1);
    for (size_t c = 0; c < side.size(); ++c) {
      int rank = 0;
      for (int g : side[c].genes) {
        if (!other[std::abs(g)]) continue;
        // The label is added only after this loop, so its current count is the index this
        // chromosome's cell will get. A chromosome without shared genes uses up no index.
        axis.chromosome[std::abs(g)] = static_cast<int>(axis.label.size());
        axis.rank[std::abs(g)] = rank++;
        axis.sign[std::abs(g)] = g > 0 ? 1 : -1;
      }
      if (rank == 0) continue;
      axis.cellStart.push_back(axis.total);
      axis.label.push_back(labelOf(c));
      axis.total += rank;
    }
    axis.cellStart.push_back(axis.total);
    return axis;
  };
  // Labels are looked up by position in `leaf`, so `names` must list the chromosomes in the same
  // order.
  const Axis across = makeAxis(leaf, inAncestor, [&](size_t c) { return names[c].name; });
  const Axis down = makeAxis(ancestral, inLeaf, [](size_t c) { return std::to_string(c + 1); });
  const long long shared = across.total;

  const double plot = 720, left = 96, topEdge = 112;
  size_t longestLabel = 1;
  for (const std::string& label : across.label) longestLabel = std::max(longestLabel, label.size());
  // Makes room for the slanted labels above the plot: 10 characters add 40, and from 30 on the
  // addition stays at 120.
  const double top = topEdge + std::min(120.0, static_cast<double>(longestLabel) * 4.0);
  const double width = left + plot + kMargin + 8, height = top + plot + 48;
  // With no shared gene the divisor becomes 1; there are then no cells or dots to place, and the
  // frame is still drawn.
  const double unit = plot / static_cast<double>(std::max<long long>(1, shared));
  // 10000 shared genes give a unit of 0.072, and dots of 1.2 that overlap; 100 give 7.2, and dots
  // of 4 with space between.
  const double dot = std::clamp(unit, 1.2, 4.0);

  Canvas svg;
  svg.Text(kMargin, 24,
           r.nodeName[ancestor] + " (down) against " + r.nodeName[species] +
               " (across): " + Count(shared, "shared gene", "shared genes"),
           "font-size=\"14\" font-weight=\"bold\"");
  svg.Text(kMargin, 42,
           "One dot per shared gene at its rank along each chromosome; one cell per pair of chromosomes.",
           "font-size=\"10\" fill=\"#444\"");
  svg.Rect(kMargin, 52, 9, 9, std::string("fill=\"") + kSame + "\"");
  svg.Text(kMargin + 13, 60, "reads the same way in both", "font-size=\"10\"");
  svg.Rect(kMargin + 170, 52, 9, 9, std::string("fill=\"") + kReversed + "\"");
  svg.Text(kMargin + 183, 60, "reads the other way (an inversion runs as a red anti-diagonal)",
           "font-size=\"10\"");
  svg.Text(left + plot / 2, topEdge - 28, r.nodeName[species] + " chromosomes",
           "font-size=\"11\" font-weight=\"bold\" text-anchor=\"middle\"");
  svg.Text(24, top + plot / 2, r.nodeName[ancestor] + " chromosomes",
           "font-size=\"11\" font-weight=\"bold\" text-anchor=\"middle\" transform=\"rotate(-90 24 " +
               Number(top + plot / 2) + ")\"");
  svg.Rect(left, top, plot, plot, "fill=\"#fafafa\" stroke=\"#333\" stroke-width=\"1\"");
  // The line at k = 0 is left out because the frame already runs there.
  for (size_t k = 0; k < across.label.size(); ++k) {
    const double x0 = left + unit * static_cast<double>(across.cellStart[k]);
    const double x1 = left + unit * static_cast<double>(across.cellStart[k + 1]);
    if (k > 0) svg.Line(x0, top, x0, top + plot, "stroke=\"#999\" stroke-width=\"0.6\"");
    if (x1 - x0 >= 9) {  // rotated labels need about this much room apart
      const double x = (x0 + x1) / 2;
      svg.Text(x, top - 6, across.label[k],
               "font-size=\"8\" transform=\"rotate(-60 " + Number(x) + " " + Number(top - 6) + ")\"");
    }
  }
  for (size_t k = 0; k < down.label.size(); ++k) {
    const double y0 = top + unit * static_cast<double>(down.cellStart[k]);
    const double y1 = top + unit * static_cast<double>(down.cellStart[k + 1]);
    if (k > 0) svg.Line(left, y0, left + plot, y0, "stroke=\"#999\" stroke-width=\"0.6\"");
    // Horizontal labels need less room than the slanted ones: at 7200 shared genes the unit is
    // 0.1, so a cell is labelled from about 60 genes here and 90 across.
    if (y1 - y0 >= 6) {
      svg.Text(left - 6, (y0 + y1) / 2 + 3, down.label[k], "font-size=\"8\" text-anchor=\"end\"");
    }
  }
  std::string same, reversed;  // one path per colour keeps the file small
  for (int g = 1; g <= K; ++g) {
    // Needed before the lookups below: an unshared gene has chromosome -1, which would index
    // before the start of cellStart.
    if (!inLeaf[g] || !inAncestor[g]) continue;
    // Shared genes in earlier cells plus the rank in this one: rank 2 in a cell starting at 5 lies
    // 7 units in.
    const double x =
        left + unit * static_cast<double>(across.cellStart[across.chromosome[g]] + across.rank[g]);
    const double y = top + unit * static_cast<double>(down.cellStart[down.chromosome[g]] + down.rank[g]);
    // Only the relative direction counts: a gene read backwards on both sides is also in `same`.
    std::string& path = across.sign[g] == down.sign[g] ? same : reversed;
    // Draws a square centred in the gene's unit. The minus belongs to the "h-" text, which works
    // because `dot` is always positive.
    for (const std::string& part :
         {std::string("M"), Number(x + unit / 2 - dot / 2), std::string(" "), Number(y + unit / 2 - dot / 2),
          std::string("h"), Number(dot), std::string("v"), Number(dot), std::string("h-"), Number(dot),
          std::string("z")})
      path += part;
  }
  // A colour without genes gets no path element.
  if (!same.empty()) svg.Add("<path d=\"" + same + "\" fill=\"" + kSame + "\"/>");
  if (!reversed.empty()) svg.Add("<path d=\"" + reversed + "\" fill=\"" + kReversed + "\"/>");
  if (shared == 0) {
    svg.Text(left + plot / 2, top + plot / 2, "no gene in common", "font-size=\"12\" text-anchor=\"middle\"");
  }
  return SvgDocument(width, height, svg.body);
}

}  // namespace ancestral
