/*
 * Reads GFF3 text line by line into features of one chosen type, and gathers the seqids and the
 * circular ones on the way. Each line is split into nine columns, filtered by type, checked, and
 * its attributes decoded. It is then either merged into an earlier feature with the same key or
 * added as a new one. Two maps from key to feature index carry the merging, so the parts of a
 * feature need not stand next to each other. The first problem ends the reading, with what was
 * gathered so far left in the annotation.
 */
#include "formats/gff3.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace ancestral {

namespace {

// The order matters beyond this list: ParseGff3 picks the readable name by index, 0 for Name and 2
// for locus_tag, so reordering the keys changes which name is shown.
constexpr std::array<std::string_view, 4> kAliasKeys = {"Name", "gene_id", "locus_tag", "protein_id"};

// Returns -1 for a character that is no hex digit, which Unescape uses to leave a stray "%" as it
// stands.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// GFF3 escapes ";=,&\t" and the like as %XX.
std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t k = 0; k < text.size(); ++k) {
    // Both digits must lie inside the text and be hex: "%3B" becomes ";", while "5%" and "%zz" are
    // copied unchanged.
    if (text[k] == '%' && k + 2 < text.size() && HexDigit(text[k + 1]) >= 0 && HexDigit(text[k + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[k + 1]) * 16 + HexDigit(text[k + 2]));
      k += 2;
    } else {
      out += text[k];
    }
  }
  return out;
}

// The first value of a (possibly comma-separated) attribute.
std::string FirstValue(std::string_view value) {
  // Cuts at the comma before unescaping, so an escaped comma stays part of the value: "a%2Cb,c"
  // gives "a,b".
  return Unescape(value.substr(0, value.find(',')));
}

struct Attributes {
  std::string id, parent;
  std::string gene, geneName;  // the "gene" and "gene_name" attributes
  std::array<std::string, kAliasKeys.size()> aliases;
  bool circular = false;
};

// Reads "key=value;key=value"; `column` is where the field starts, for the problem.
bool ReadAttributes(std::string_view field, int line, int column, Attributes& attributes,
                    TextProblem& problem) {
  if (field == ".") return true;
  size_t from = 0;
  // With `<=`, a closing ";" leads to one more round on an empty piece, which is skipped. The same
  // skip lets ";;" pass.
  while (from <= field.size()) {
    size_t to = field.find(';', from);
    if (to == std::string_view::npos) to = field.size();
    std::string_view pair = field.substr(from, to - from);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    if (!pair.empty()) {
      const size_t equals = pair.find('=');
      if (equals == std::string_view::npos) {
        problem = {{line, column + static_cast<int>(from)},
                   "the attribute \"" + std::string(pair.substr(0, 40)) + "\" has no \"=\"",
                   "GFF3 attributes read key=value; GTF files (key \"value\") are not read"};
        return false;
      }
      const std::string_view key = pair.substr(0, equals), value = pair.substr(equals + 1);
      if (key == "ID") {
        // The ID is kept whole, commas included, while Parent and the names take their first
        // value. A key given twice keeps the later value.
        attributes.id = Unescape(value);
      } else if (key == "Parent") {
        attributes.parent = FirstValue(value);
      } else if (key == "Is_circular") {
        attributes.circular = value == "true";
      } else if (key == "gene") {
        attributes.gene = FirstValue(value);
      } else if (key == "gene_name") {
        attributes.geneName = FirstValue(value);
      } else {
        for (size_t k = 0; k < kAliasKeys.size(); ++k) {
          if (key == kAliasKeys[k]) attributes.aliases[k] = FirstValue(value);
        }
      }
    }
    from = to + 1;
  }
  return true;
}

bool ReadPosition(std::string_view field, int line, int column, const char* what, long long& value,
                  TextProblem& problem) {
  const auto [end, failure] = std::from_chars(field.data(), field.data() + field.size(), value);
  // Trailing characters fail as well as non-digits: "10.5" stops at the point, short of the
  // field's end. Zero and negative numbers parse but fall to `value < 1`.
  if (failure != std::errc() || end != field.data() + field.size() || value < 1) {
    problem = {{line, column},
               std::string("the ") + what + " \"" + std::string(field) + "\" is not a whole number from 1",
               ""};
    return false;
  }
  return true;
}

}  // namespace

bool ParseGff3(const std::string& text, const std::string& featureType, GffAnnotation& annotation,
               TextProblem& problem) {
  annotation = GffAnnotation{};
  std::unordered_map<std::string, size_t> byId, byParent;
  std::unordered_set<std::string> seenSeqids;
  LineReader reader(text);
  std::string_view content;
  while (reader.Next(content)) {
    const int line = reader.line;
    if (content.rfind("##FASTA", 0) == 0) break;
    if (content.empty() || content.front() == '#') continue;
    if (content.find_first_not_of(" \t") == std::string_view::npos) continue;
    std::array<std::string_view, 9> fields;
    std::array<int, 9> columns{};
    size_t from = 0;
    int count = 0;
    bool tenth = false;
    while (count < 9) {
      const size_t tab = content.find('\t', from);
      // Can be true only at the ninth column, where one more tab means a tenth field. The loop
      // ends there, so the count alone would not show it.
      tenth = count == 8 && tab != std::string_view::npos;
      columns[count] = static_cast<int>(from) + 1;  // in bytes, after a byte-order mark
      fields[count++] =
          content.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from);
      if (tab == std::string_view::npos) break;
      from = tab + 1;
    }
    if (count < 9 || tenth) {
      const bool fasta = content.front() == '>';
      problem = {{line, 1},
                 "expected 9 tab-separated columns, found " +
                     (count < 9 ? std::to_string(count) : std::string("more than 9")),
                 fasta ? "a FASTA section must follow a \"##FASTA\" line"
                       : "GFF3 columns are separated by tabs, not blanks"};
      return false;
    }
    const std::string_view seqid = fields[0], type = fields[2];
    // Done before the type filter, so a seqid without a wanted feature is listed too. The set's
    // insert reports a first sight, which keeps the order of the text without repeats.
    if (seenSeqids.insert(std::string(seqid)).second) annotation.seqids.emplace_back(seqid);
    const bool wanted = type == featureType;
    // Lines of other types have only their column count checked; "region" lines go on because they
    // may carry Is_circular.
    if (!wanted && type != "region") continue;
    long long start = 0, end = 0;
    if (!ReadPosition(fields[3], line, columns[3], "start", start, problem) ||
        !ReadPosition(fields[4], line, columns[4], "end", end, problem)) {
      return false;
    }
    if (end < start) {
      problem = {{line, columns[4]},
                 "the end " + std::to_string(end) + " is before the start " + std::to_string(start),
                 "GFF3 gives start <= end on every strand"};
      return false;
    }
    const std::string_view strand = fields[6];
    if (strand.size() != 1 || std::string_view("+-.?").find(strand[0]) == std::string_view::npos) {
      problem = {{line, columns[6]}, "the strand \"" + std::string(strand) + "\" is not +, -, . or ?", ""};
      return false;
    }
    Attributes attributes;
    if (!ReadAttributes(fields[8], line, columns[8], attributes, problem)) return false;
    if (type == "region" && attributes.circular) annotation.circularIds.emplace_back(seqid);
    // A region line reaches this point for its circular mark alone, unless "region" is itself the
    // chosen type; then it does both.
    if (!wanted) continue;
    // An ID goes before a Parent, and separate maps keep an ID from matching an equal Parent. A
    // line with neither has no group and becomes a feature of its own with an empty id.
    std::unordered_map<std::string, size_t>* group = nullptr;
    std::string key;
    if (!attributes.id.empty()) {
      group = &byId;
      key = attributes.id;
    } else if (!attributes.parent.empty()) {
      group = &byParent;
      key = attributes.parent;
    }
    if (group != nullptr) {
      const auto found = group->find(key);
      if (found != group->end()) {
        GffFeature& feature = annotation.features[found->second];
        if (feature.seqid != seqid || feature.strand != strand[0]) {
          problem = {{line, 1},
                     "this part of \"" + key + "\" lies on " + std::string(seqid) + " strand " +
                         std::string(strand) + ", its first part (line " + std::to_string(feature.at.line) +
                         ") on " + feature.seqid + " strand " + feature.strand,
                     "give the parts of one gene one seqid and strand, or choose another --feature"};
          return false;
        }
        // Widens the feature to cover this part: parts 300..450 and 100..200 give 100..450,
        // whatever their order. Names and position stay those of the first part.
        feature.start = std::min(feature.start, start);
        feature.end = std::max(feature.end, end);
        continue;
      }
      // The size before the push_back below is the index the new feature will get. An index stays
      // valid when the vector grows, where a pointer would not.
      group->emplace(key, annotation.features.size());
    }
    GffFeature feature;
    feature.seqid = seqid;
    feature.start = start;
    feature.end = end;
    feature.strand = strand[0];
    feature.id = key;
    // The first non-empty name wins. This has to run before the loop below, which moves the
    // aliases out of `attributes`.
    for (const std::string* name :
         {&attributes.aliases[0], &attributes.gene, &attributes.geneName, &attributes.aliases[2]}) {
      if (feature.name.empty()) feature.name = *name;
    }
    for (std::string& alias : attributes.aliases) {
      if (!alias.empty()) feature.aliases.push_back(std::move(alias));
    }
    feature.at = {line, 1};
    annotation.features.push_back(std::move(feature));
  }
  return true;
}

}  // namespace ancestral
