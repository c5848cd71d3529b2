// Ancestors mapped onto the species: for every ancestor and every leaf, the maximal stretches of
// genes that are contiguous and collinear in both, over the genes the two share (a gene one of
// them lacks does not break a stretch).
#pragma once
#include <string>
#include <vector>

#include "formats/gene_table.h"
#include "results/reconstruction.h"

namespace ancestral {

struct Segment {
  int ancestor = 0;                 // node index
  int ancestralChromosome = 0;      // from 1, in the order of "output"
  long long ancestralFirst = 0;     // gene positions along the ancestral chromosome, from 1
  long long ancestralLast = 0;      // (first <= last)
  int leaf = 0;                     // node index
  std::string seqid;                // the species' chromosome: its seqid, or its number from 1
  long long start = 0, end = 0;     // base pairs from genes.tsv, or gene positions from 1
  int firstGene = 0, lastGene = 0;  // signed genes, in the species' order
  int genes = 0;
  bool reversed = false;  // the stretch runs the other way in the ancestor
};

// Every segment, ancestors in tree order, then leaves in tree order, then along the species'
// chromosomes; with `ancestor` (a node index), that ancestor's alone. With `genes` (the folder's
// genes.tsv), the species' chromosomes are their seqids and positions are base pairs; a gene the
// table lacks is placed by its gene position.
std::vector<Segment> SegmentsOf(const Reconstruction& reconstruction, const std::vector<GeneRow>* genes,
                                int ancestor = -1);

// A species' chromosome as the pictures name and measure it: its seqid and the end of its last
// gene from genes.tsv, or its number from 1 and its gene count.
struct SpeciesChromosome {
  std::string name;
  long long length = 0;
  bool basePairs = false;
};

// Every chromosome of `leaf`, in the order of "input.chrom".
std::vector<SpeciesChromosome> SpeciesChromosomesOf(const Reconstruction& reconstruction, int leaf,
                                                    const std::vector<GeneRow>* genes);

// The table of "export --format segments": a header, then a row per segment.
std::string SegmentsText(const Reconstruction& reconstruction, const std::vector<Segment>& segments);

// The 9 columns that syntenyPlotteR reads, the ancestor as reference and the species as target:
// reference chromosome, start, end, target chromosome, start, end, orientation, reference
// species, target species (blanks in names written as "_"); no header.
std::string SyntenyPlotterText(const Reconstruction& reconstruction, const std::vector<Segment>& segments);

}  // namespace ancestral
