// Gene families from an orthology inference, in three formats told apart by their content:
// - OrthoXML: a top-level orthologGroup is a family; its geneRef elements, nested groups
//   included, are its members, each a gene of a species element (geneId, protId, transcriptId);
// - an orthogroup table: a header "Orthogroup" then one column per species; each row is a
//   family whose cells list gene IDs separated by commas;
// - a plain table: "gene<TAB>family" or "species<TAB>gene<TAB>family" lines ("#" comments).
#pragma once
#include <string>
#include <vector>

#include "formats/text_position.h"

namespace ancestral {

enum class OrthologyFormat { kAuto, kOrthoXml, kOrthogroups, kTable };

struct OrthologyMember {
  std::string species;           // empty when the format does not say (a two-column table)
  std::vector<std::string> ids;  // names the gene may be known by, the preferred first
  TextPosition at;
};

struct OrthologyFamily {
  std::string name;
  TextPosition at;
  std::vector<OrthologyMember> members;
};

struct Orthology {
  OrthologyFormat format = OrthologyFormat::kTable;
  std::vector<std::string> species;  // as named by the file, in its order (none for a two-column table)
  std::vector<OrthologyFamily> families;
};

// The format the text shows: "<" first for OrthoXML, a first field "Orthogroup" for the table of
// orthogroups, else the plain table.
OrthologyFormat DetectOrthologyFormat(const std::string& text);

// Reads every family in `format` (kAuto detects it). Returns false with the first problem.
bool ParseOrthology(const std::string& text, OrthologyFormat format, Orthology& orthology,
                    TextProblem& problem);

// "OrthoXML", "orthogroup table", "plain table".
const char* OrthologyFormatName(OrthologyFormat format);

}  // namespace ancestral
