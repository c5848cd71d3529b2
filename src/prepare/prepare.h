// Turns a named Newick tree and named gene orders into the three files a run reads: "input.tre"
// (leaves numbered in text order), "input.chrom" (one block per leaf, in leaf order, each
// headed by a line naming its species) and "species.tsv". Species are matched by name, never
// by position.
#pragma once
#include <string>
#include <vector>

#include "formats/gene_orders.h"
#include "formats/newick.h"
#include "formats/orthology.h"
#include "prepare/annotations.h"

namespace ancestral {

enum class FormatChoice { kAuto, kGrimm, kUnimog };

struct PreparedInputs {
  std::string treeText;               // "input.tre"
  std::string chromText;              // "input.chrom"
  std::string speciesText;            // "species.tsv"
  std::string nodesText;              // "nodes.tsv": the ancestors' names
  std::string genesText;              // "genes.tsv" (formats/gene_table.h), from annotations only
  std::vector<std::string> notes;     // what was decided, for the user
  std::vector<std::string> warnings;  // what was left out or looks odd
};

// From the two files' texts; `treeName` and `genomesName` name them in messages. Returns false
// with `error` (file, line, column, what and a hint) on the first problem.
// With `allCircular`, every chromosome is read as circular, whatever its end mark.
bool PrepareInputs(const std::string& treeText, const std::string& treeName, const std::string& genomesText,
                   const std::string& genomesName, FormatChoice choice, PreparedInputs& prepared,
                   std::string& error, bool allCircular = false);

// The results a run writes into its folder under fixed names; prepare removes them when it
// writes other inputs there.
inline constexpr const char* kRunResultFiles[] = {"output", "support.tsv", "run.json"};

// Reads the two files, prepares the inputs and writes them into `directory` (made if missing).
// When the folder holds other inputs and results of theirs (kRunResultFiles), it refuses, or
// with `force` removes those results after writing the new inputs. On any error nothing in the
// directory is changed.
bool PrepareDirectory(const std::string& treePath, const std::string& genomesPath, FormatChoice choice,
                      const std::string& directory, bool force, PreparedInputs& prepared, std::string& error,
                      bool allCircular = false);

// Writes the prepared files into `directory` (made if missing, and removed again if the writing
// fails), with the same care for results of other inputs as PrepareDirectory.
bool WritePrepared(const std::string& directory, bool force, PreparedInputs& prepared, std::string& error);

// The route from annotations: one GFF3 file per species (folders give every file in them whose
// name ends in .gff, .gff3, .gff.gz or .gff3.gz; the stem names the species) and an orthology.
struct AnnotatedSources {
  std::string treePath;
  std::vector<std::string> gffPaths;
  std::string orthologyPath;
  OrthologyFormat orthologyFormat = OrthologyFormat::kAuto;
  AnnotationOptions options;
};

// From annotations, as PrepareInputs from gene orders; adds the counts of each species to
// "species.tsv" and a summary table to the notes.
bool PrepareAnnotatedDirectory(const AnnotatedSources& sources, const std::string& directory, bool force,
                               PreparedInputs& prepared, std::string& error);

// Why "input.chrom" could not carry the gene name, or empty when it can.
std::string GeneNameProblem(const std::string& name);

// Species names match when equal with every "_" read as a blank (Newick's convention).
std::string SpeciesKey(const std::string& name);

}  // namespace ancestral
