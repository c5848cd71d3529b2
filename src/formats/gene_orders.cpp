/*
 * Turns ">name" lines and signed gene names into genomes, and tells from the end marks which of
 * two notations a text uses. Both jobs walk the text through one line visitor, so they share line
 * numbers and columns. The parser gathers genes in one pending chromosome that lives across lines,
 * until an end mark or the genome's end moves it into the last genome. The visitor can't stop the
 * walk, so after the first problem a flag makes it ignore the remaining lines.
 */
#include "formats/gene_orders.h"

#include <algorithm>

#include "io/file_io.h"

namespace ancestral {

namespace {

// '\r' counts as a blank, so one left at a line's end never becomes part of a gene name.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

struct Marks {
  char linear;
  char circular;
  bool comments;  // "#" starts a comment
};

Marks MarksOf(GeneOrderFormat format) {
  return format == GeneOrderFormat::kGrimm ? Marks{'$', '@', true} : Marks{'|', ')', false};
}

// Calls visit(line number, line) for every line, as SplitTextLines cuts them.
template <class Visit>
void ForEachLine(const std::string& text, Visit&& visit) {
  const std::vector<std::string> lines = SplitTextLines(text);
  for (size_t k = 0; k < lines.size(); ++k) {
    std::string_view line(lines[k]);
    if (k == 0 && line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
    visit(static_cast<int>(k) + 1, line);
  }
}

}  // namespace

bool DetectGeneOrderFormat(const std::string& text, GeneOrderFormat& format, TextProblem& problem,
                           bool* marked) {
  bool grimm = false;
  bool unimog = false;
  TextPosition grimmAt, unimogAt;
  ForEachLine(text, [&](int line, std::string_view s) {
    // Names may hold mark characters: ">Mus (lab)" would otherwise count as a UniMoG ")".
    if (!s.empty() && s[0] == '>') return;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '#') return;
      const TextPosition at{line, static_cast<int>(i) + 1};
      if ((s[i] == '$' || s[i] == '@') && !grimm) {
        grimm = true;
        grimmAt = at;
      } else if ((s[i] == '|' || s[i] == ')') && !unimog) {
        unimog = true;
        unimogAt = at;
      }
    }
  });
  if (grimm && unimog) {
    problem = {unimogAt,
               "end marks of both formats: GRIMM's \"$\"/\"@\" (first on line " +
                   std::to_string(grimmAt.line) + ") and UniMoG's \"|\"/\")\"",
               "choose the format with --format grimm or --format unimog"};
    return false;
  }
  format = unimog ? GeneOrderFormat::kUnimog : GeneOrderFormat::kGrimm;
  if (marked != nullptr) *marked = grimm || unimog;
  return true;
}

bool ParseGeneOrders(const std::string& text, GeneOrderFormat format, std::vector<NamedGenome>& genomes,
                     TextProblem& problem) {
  genomes.clear();
  const Marks marks = MarksOf(format);
  NamedChromosome pending;  // genes since the last end mark
  bool failed = false;
  // Needs at least one genome. Resetting `pending` matters because a moved-from chromosome has no
  // dependable content. An end mark with no genes before it still adds an empty chromosome.
  auto endChromosome = [&](bool circular, TextPosition at) {
    pending.circular = circular;
    pending.end = at;
    genomes.back().chromosomes.push_back(std::move(pending));
    pending = NamedChromosome{};
  };
  auto finishGenome = [&] {
    if (!genomes.empty() && !pending.genes.empty()) endChromosome(false, {});
  };
  ForEachLine(text, [&](int line, std::string_view s) {
    if (failed) return;
    if (!s.empty() && s[0] == '>') {
      finishGenome();
      // Without a "#", find gives npos, which min turns into the line's length. In UniMoG a "#"
      // stays in the name.
      size_t b = 1, e = marks.comments ? std::min(s.find('#'), s.size()) : s.size();
      while (b < e && IsBlank(s[b])) ++b;
      while (e > b && IsBlank(s[e - 1])) --e;
      if (b == e) {
        problem = {{line, 1}, "a \">\" line without a genome name", "write the species name after \">\""};
        failed = true;
        return;
      }
      genomes.push_back(NamedGenome{std::string(s.substr(b, e - b)), {line, 1}, {}});
      return;
    }
    size_t i = 0;
    while (i < s.size()) {
      const char c = s[i];
      if (IsBlank(c)) {
        ++i;
        continue;
      }
      if (marks.comments && c == '#') return;
      const TextPosition at{line, static_cast<int>(i) + 1};
      if (genomes.empty()) {
        problem = {at, "genes before the first \">name\" line", "start every genome with a line \">name\""};
        failed = true;
        return;
      }
      if (c == marks.linear || c == marks.circular) {
        endChromosome(c == marks.circular, at);
        ++i;
        continue;
      }
      // `c` is neither blank, mark nor comment start, so the token has at least one character. In
      // "-nad1$" it is "-nad1", and "$" is handled in the next round.
      size_t j = i;
      while (j < s.size() && !IsBlank(s[j]) && s[j] != marks.linear && s[j] != marks.circular &&
             !(marks.comments && s[j] == '#')) {
        ++j;
      }
      NamedGene gene;
      gene.at = at;
      std::string_view token = s.substr(i, j - i);
      // Only one sign is taken off: "--a" is the gene "-a", reversed.
      if (token[0] == '+' || token[0] == '-') {
        gene.reverse = token[0] == '-';
        token.remove_prefix(1);
      }
      if (token.empty()) {
        problem = {at, "a sign without a gene name", "write the sign and the name together, such as -nad1"};
        failed = true;
        return;
      }
      gene.name = std::string(token);
      pending.genes.push_back(std::move(gene));
      i = j;
    }
  });
  if (failed) return false;
  // No ">" line follows the last genome, so its unended genes are stored here.
  finishGenome();
  return true;
}

}  // namespace ancestral
