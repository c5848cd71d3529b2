/*
 * Reads gene families from OrthoXML, an orthogroup table or a plain gene-family table into one
 * common Orthology. ParseOrthology clears the result, settles the format and hands over to one
 * parser per format. Both table parsers work on rows already split at tabs, while the XML parser
 * first collects the genes by id and then resolves the groups' references against them. Families
 * and members carry their position in the text. A failing parser returns at its first problem and
 * leaves what it had read so far in the result.
 */
#include "formats/orthology.h"

#include <algorithm>
#include <pugixml.hpp>
#include <string_view>
#include <unordered_map>

namespace ancestral {

namespace {

// Where each line of `text` starts, found once so that every position is a binary search.
struct LineStarts {
  // A reference, not a copy: the text must outlive this object.
  const std::string& text;
  std::vector<size_t> starts;
  explicit LineStarts(const std::string& t) : text(t) {
    starts.push_back(text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0 ? kByteOrderMark.size() : 0);
    for (size_t k = starts.front(); k < text.size(); ++k) {
      if (text[k] == '\n') starts.push_back(k + 1);
    }
  }
};

// Turns a byte offset into a line and column, both from 1. In "ab\ncd" the lines start at 0 and 3,
// so offset 4 falls in the second, at column 4 - 3 + 1 = 2. A negative offset, pugixml's sign for
// an unknown place, gives the default position.
TextPosition PositionOfOffset(const LineStarts& lines, ptrdiff_t offset) {
  TextPosition at;
  if (offset < 0) return at;
  const size_t o = std::min(static_cast<size_t>(offset), lines.text.size());
  // The last line starting at or before the offset (a line starts after its newline).
  const auto next = std::upper_bound(lines.starts.begin() + 1, lines.starts.end(), o);
  const size_t line = static_cast<size_t>(next - lines.starts.begin()) - 1;
  at.line = static_cast<int>(line) + 1;
  at.column = static_cast<int>(static_cast<size_t>(offset) - lines.starts[line]) + 1;
  return at;
}

// Takes off blanks and carriage returns but not tabs, so a line of tabs alone still counts as a
// row in TableLines.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The tab-separated fields of each line, with the column where each starts; blank lines and
// "#" comments are skipped.
struct TableLine {
  int line = 0;
  // Views, not copies: the text that was read must outlive the rows.
  std::vector<std::string_view> fields;
  std::vector<int> columns;
};

std::vector<TableLine> TableLines(const std::string& text) {
  std::vector<TableLine> lines;
  LineReader reader(text);
  std::string_view content;
  while (reader.Next(content)) {
    if (Trim(content).empty() || content.front() == '#') continue;
    TableLine row;
    row.line = reader.line;
    size_t from = 0;
    // Runs once more after the last tab, so a row ending in a tab has an empty last field, and a
    // row without tabs has one field. `fields` and `columns` therefore stay the same length.
    while (true) {
      const size_t tab = content.find('\t', from);
      row.columns.push_back(static_cast<int>(from) + 1);
      row.fields.push_back(
          content.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
      if (tab == std::string_view::npos) break;
      from = tab + 1;
    }
    lines.push_back(std::move(row));
  }
  return lines;
}

bool ParseOrthogroups(const std::string& text, Orthology& orthology, TextProblem& problem) {
  const std::vector<TableLine> lines = TableLines(text);
  // A text with no rows is no problem: it gives an empty result.
  if (lines.empty()) return true;
  const TableLine& header = lines.front();
  // The first header cell is not a species, so the species of column k is `species[k - 1]`, as
  // used for the cells below.
  for (size_t k = 1; k < header.fields.size(); ++k) orthology.species.emplace_back(Trim(header.fields[k]));
  for (size_t r = 1; r < lines.size(); ++r) {
    const TableLine& row = lines[r];
    // A longer row would index past the species list. A shorter one is accepted, its lacking cells
    // counting as empty.
    if (row.fields.size() > header.fields.size()) {
      problem = {{row.line, row.columns[header.fields.size()]},
                 "this row has " + std::to_string(row.fields.size()) + " columns, the header " +
                     std::to_string(header.fields.size()),
                 "every row holds the orthogroup and one cell per species of the header"};
      return false;
    }
    OrthologyFamily family{std::string(Trim(row.fields[0])), {row.line, 1}, {}};
    if (family.name.empty()) {
      problem = {{row.line, 1}, "the row has no orthogroup name", ""};
      return false;
    }
    // Each cell lists one species' genes, split at commas: "g1, g2" gives two members of the same
    // species, and an empty cell or a doubled comma gives none.
    for (size_t k = 1; k < row.fields.size(); ++k) {
      const std::string_view cell = row.fields[k];
      size_t from = 0;
      while (from <= cell.size()) {
        size_t comma = cell.find(',', from);
        if (comma == std::string_view::npos) comma = cell.size();
        const std::string_view id = Trim(cell.substr(from, comma - from));
        if (!id.empty()) {
          family.members.push_back({orthology.species[k - 1],
                                    {std::string(id)},
                                    {row.line, row.columns[k] + static_cast<int>(from)}});
        }
        from = comma + 1;
      }
    }
    // Rows are not merged by name: two rows with the same orthogroup name make two families.
    orthology.families.push_back(std::move(family));
  }
  return true;
}

bool ParseTable(const std::string& text, Orthology& orthology, TextProblem& problem) {
  std::vector<TableLine> lines = TableLines(text);
  if (lines.empty()) return true;
  // The first row fixes the width for the whole table. The last two columns are gene and family in
  // both layouts, hence the indexes counted back from `width`.
  const size_t width = lines.front().fields.size();
  if (width != 2 && width != 3) {
    problem = {{lines.front().line, 1},
               "expected 2 or 3 tab-separated columns (gene, family or species, gene, family), found " +
                   std::to_string(width),
               ""};
    return false;
  }
  // An optional header names the columns.
  if (lines.front().fields[width - 1] == "family" && lines.front().fields[width - 2] == "gene") {
    // This may leave no rows at all; the loop below then does nothing and the result is empty.
    lines.erase(lines.begin());
  }
  std::unordered_map<std::string, size_t> familyOf;
  for (const TableLine& row : lines) {
    if (row.fields.size() != width) {
      problem = {{row.line, 1},
                 "expected " + std::to_string(width) + " tab-separated columns as on line " +
                     std::to_string(lines.front().line) + ", found " + std::to_string(row.fields.size()),
                 ""};
      return false;
    }
    // In the two-column layout the members' species stays empty. In neither layout does this
    // parser fill `orthology.species`.
    const std::string species = width == 3 ? std::string(Trim(row.fields[0])) : std::string();
    const std::string gene(Trim(row.fields[width - 2])), name(Trim(row.fields[width - 1]));
    if (gene.empty() || name.empty()) {
      problem = {{row.line, row.columns[gene.empty() ? width - 2 : width - 1]},
                 gene.empty() ? "the gene is empty" : "the family is empty",
                 ""};
      return false;
    }
    // Maps a family name to its index in `families`, so rows of one family may be scattered. When
    // the name is new, the index is the current size, which the push_back on the next line makes
    // valid.
    const auto [it, inserted] = familyOf.emplace(name, orthology.families.size());
    if (inserted) orthology.families.push_back({name, {row.line, row.columns[width - 1]}, {}});
    orthology.families[it->second].members.push_back({species, {gene}, {row.line, row.columns[width - 2]}});
  }
  return true;
}

// The gene references anywhere inside `group`, in document order. The walk keeps its own stack:
// groups may nest deeper than the call stack goes.
void AddGeneRefs(const pugi::xml_node& group, const std::unordered_map<std::string, OrthologyMember>& genes,
                 const LineStarts& lines, OrthologyFamily& family, std::vector<std::string>& unknown) {
  // Each entry is the next sibling to visit at one depth. For a group holding a, a subgroup with
  // b, then c, the entry moves on to c before b is pushed, so the members come out as a, b, c.
  std::vector<pugi::xml_node> pending{group.first_child()};
  while (!pending.empty()) {
    pugi::xml_node child = pending.back();
    // A null node means the siblings at this depth are used up, so the walk returns to the level
    // above.
    if (!child) {
      pending.pop_back();
      continue;
    }
    // Step to the sibling before pushing a child level; afterwards back() would be the child's
    // entry and the subgroup would be entered again.
    pending.back() = child.next_sibling();
    const std::string_view name = child.name();
    if (name == "geneRef") {
      const std::string id = child.attribute("id").value();
      const auto found = genes.find(id);
      if (found == genes.end()) {
        unknown.push_back(id);
        continue;
      }
      // A copy, since several groups may refer to the same gene. Its position becomes that of this
      // reference, not of the <gene> element.
      OrthologyMember member = found->second;
      member.at = PositionOfOffset(lines, child.offset_debug());
      family.members.push_back(std::move(member));
    } else if (name == "orthologGroup" || name == "paralogGroup") {
      // Subgroups add to the same family, so nesting is flattened. Other elements are passed over
      // with their contents.
      pending.push_back(child.first_child());
    }
  }
}

bool ParseOrthoXml(const std::string& text, Orthology& orthology, TextProblem& problem) {
  const LineStarts lines(text);
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
  if (!parsed) {
    problem = {PositionOfOffset(lines, parsed.offset),
               std::string("not well-formed XML: ") + parsed.description(), ""};
    return false;
  }
  const pugi::xml_node root = document.child("orthoXML");
  if (!root) {
    problem = {PositionOfOffset(lines, document.first_child().offset_debug()),
               "the document's root element is not <orthoXML>", ""};
    return false;
  }
  // Filled completely before the groups are read, so each reference can be looked up at once.
  std::unordered_map<std::string, OrthologyMember> genes;
  for (const pugi::xml_node& species : root.children("species")) {
    const std::string speciesName = species.attribute("name").value();
    orthology.species.push_back(speciesName);
    for (const pugi::xml_node& database : species.children("database")) {
      for (const pugi::xml_node& gene : database.child("genes").children("gene")) {
        OrthologyMember member;
        member.species = speciesName;
        // Keeps the ids that are present, in this order. pugixml gives an empty string for a
        // lacking attribute, so no separate test is needed.
        for (const char* key : {"geneId", "protId", "transcriptId"}) {
          const std::string value = gene.attribute(key).value();
          if (!value.empty()) member.ids.push_back(value);
        }
        const std::string id = gene.attribute("id").value();
        const TextPosition at = PositionOfOffset(lines, gene.offset_debug());
        if (id.empty() || member.ids.empty()) {
          problem = {at,
                     id.empty() ? "a <gene> without an id"
                                : "the <gene> \"" + id + "\" has no geneId, protId or transcriptId",
                     ""};
          return false;
        }
        // Gene ids share one map across species and databases, so the same id under two species is
        // refused as well. emplace leaves the first entry in place and reports false.
        if (!genes.emplace(id, std::move(member)).second) {
          problem = {at, "the gene id \"" + id + "\" is used twice", "give every <gene> its own id"};
          return false;
        }
      }
    }
  }
  int unnamed = 0;
  // Takes only the groups directly under <groups>; nested ones are folded in by AddGeneRefs.
  for (const pugi::xml_node& group : root.child("groups").children("orthologGroup")) {
    // Counts named groups too, so the number is the group's place: a third group without an id is
    // "group3" even when the first two have ids.
    ++unnamed;
    OrthologyFamily family;
    const std::string id = group.attribute("id").value();
    family.name = id.empty() ? "group" + std::to_string(unnamed) : id;
    family.at = PositionOfOffset(lines, group.offset_debug());
    std::vector<std::string> unknown;
    AddGeneRefs(group, genes, lines, family, unknown);
    if (!unknown.empty()) {
      // The problem stands at the group, not at the reference, and names the first unknown id in
      // document order.
      problem = {family.at,
                 "the group \"" + family.name + "\" refers to gene id \"" + unknown.front() +
                     "\", which no <gene> has",
                 ""};
      return false;
    }
    orthology.families.push_back(std::move(family));
  }
  return true;
}

}  // namespace

// Looks at the first character after a byte-order mark and white space: "<" means XML, and the
// exact prefix "Orthogroup" means an orthogroup table. Anything else, an empty text included, is a
// plain table.
OrthologyFormat DetectOrthologyFormat(const std::string& text) {
  size_t at = text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0 ? kByteOrderMark.size() : 0;
  at = text.find_first_not_of(" \t\r\n", at);
  if (at != std::string::npos && text[at] == '<') return OrthologyFormat::kOrthoXml;
  if (at != std::string::npos && text.compare(at, 10, "Orthogroup") == 0)
    return OrthologyFormat::kOrthogroups;
  return OrthologyFormat::kTable;
}

const char* OrthologyFormatName(OrthologyFormat format) {
  switch (format) {
    case OrthologyFormat::kOrthoXml:
      return "OrthoXML";
    case OrthologyFormat::kOrthogroups:
      return "orthogroup table";
    default:
      return "plain table";
  }
}

bool ParseOrthology(const std::string& text, OrthologyFormat format, Orthology& orthology,
                    TextProblem& problem) {
  orthology = Orthology{};
  // Stores the format actually used. Detection does not return kAuto, so a caller who passed it
  // finds the concrete format here.
  orthology.format = format == OrthologyFormat::kAuto ? DetectOrthologyFormat(text) : format;
  switch (orthology.format) {
    case OrthologyFormat::kOrthoXml:
      return ParseOrthoXml(text, orthology, problem);
    case OrthologyFormat::kOrthogroups:
      return ParseOrthogroups(text, orthology, problem);
    default:
      return ParseTable(text, orthology, problem);
  }
}

}  // namespace ancestral
