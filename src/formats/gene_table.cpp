/*
 * Writes gene rows as tab-separated text, reads such text back with checks, and picks a readable
 * name per family from the rows. Writer and reader each spell out the same header and column
 * order, so a column changed in one must change in the other. Reading stops at the first bad line,
 * and the rows read before it stay in the caller's list.
 */
#include "formats/gene_table.h"

#include <charconv>

namespace ancestral {

namespace {

// `before` + `value` + `after`, built by appending (GCC 12 warns wrongly on the chained + form).
std::string Quoted(const char* before, std::string_view value, const char* after) {
  std::string text = before;
  text.append(value);
  text += after;
  return text;
}

// Replaces the bytes that would split a field or a row, so the reader still finds eight fields;
// the replaced byte does not come back on reading.
void Field(const std::string& text, std::string& out) {
  for (char c : text) out += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
}

}  // namespace

std::string GeneTableText(const std::vector<GeneRow>& rows) {
  std::string out = "family\tspecies\tid\tname\tseqid\tstart\tend\tstrand\n";
  for (const GeneRow& row : rows) {
    for (const std::string* field : {&row.family, &row.species, &row.id, &row.name, &row.seqid}) {
      Field(*field, out);
      out += '\t';
    }
    out += std::to_string(row.start) + '\t' + std::to_string(row.end) + '\t' + row.strand + '\n';
  }
  return out;
}

bool ReadGeneTable(const std::string& text, std::vector<GeneRow>& rows, TextProblem& problem) {
  rows.clear();
  LineReader reader(text);
  std::string_view line;
  constexpr std::string_view kHeader = "family\tspecies\tid\tname\tseqid\tstart\tend\tstrand";
  if (!reader.Next(line) || line != kHeader) {
    problem = {
        {1, 1}, "the first line is not the header of a genes table", Quoted("it reads: ", kHeader, "")};
    return false;
  }
  while (reader.Next(line)) {
    if (line.empty()) continue;
    std::string_view fields[8];
    size_t from = 0;
    int columns[8] = {};
    int count = 0;
    // `from` may equal the line's length, so an empty last field is still counted and then fails
    // the strand check. The eighth field takes the whole rest of the line, so a ninth column shows
    // as a tab inside it.
    for (; count < 8 && from <= line.size(); ++count) {
      const size_t tab = count < 7 ? line.find('\t', from) : line.size();
      columns[count] = static_cast<int>(from) + 1;
      if (tab == std::string_view::npos) break;
      fields[count] = line.substr(from, tab - from);
      from = tab + 1;
    }
    if (count < 8 || line.find('\t', static_cast<size_t>(columns[7]) - 1) != std::string_view::npos) {
      problem = {{reader.line, 1}, "a row of the genes table has not eight tab-separated fields", ""};
      return false;
    }
    GeneRow row{std::string(fields[0]), std::string(fields[1]), std::string(fields[2]),
                std::string(fields[3]), std::string(fields[4])};
    for (int k : {5, 6}) {
      long long& value = k == 5 ? row.start : row.end;
      const auto [end, failure] =
          std::from_chars(fields[k].data(), fields[k].data() + fields[k].size(), value);
      // The parse must end exactly at the field's end, so "12x" fails, as do an empty field and a
      // leading "+" or blank, which from_chars does not take.
      if (failure != std::errc() || end != fields[k].data() + fields[k].size() || value < 1) {
        problem = {{reader.line, columns[k]}, Quoted("\"", fields[k], "\" is not a position from 1"), ""};
        return false;
      }
    }
    if (row.end < row.start) {
      problem = {{reader.line, columns[6]}, "the end is before the start", ""};
      return false;
    }
    if (fields[7].size() != 1 || std::string_view("+-.?").find(fields[7][0]) == std::string_view::npos) {
      problem = {{reader.line, columns[7]}, Quoted("the strand \"", fields[7], "\" is not + - . or ?"), ""};
      return false;
    }
    row.strand = fields[7][0];
    rows.push_back(std::move(row));
  }
  return true;
}

std::map<std::string, std::string> FamilyNames(const std::vector<GeneRow>& rows) {
  std::map<std::string, std::map<std::string, int>> counts;
  for (const GeneRow& row : rows) {
    if (!row.name.empty()) ++counts[row.family][row.name];
  }
  std::map<std::string, std::string> names;
  for (const auto& [family, byName] : counts) {
    const std::pair<const std::string, int>* best = nullptr;
    for (const auto& entry : byName) {
      // Strictly greater keeps the earlier name on a tie: with "COI" and "cox1" twice each, "COI"
      // stays, as upper case sorts first.
      if (best == nullptr || entry.second > best->second) best = &entry;
    }
    // `best` is set here, because a family enters `counts` only together with a name.
    names[family] = best->first;
  }
  return names;
}

}  // namespace ancestral
