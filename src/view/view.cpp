/*
 * Builds the page by filling three markers in the embedded HTML: the style, the script, then the
 * data. ViewHtml takes the data from ViewData, which extends the JSON export's object and dumps it
 * as text that can stand inside a script element. The data goes in last, so a gene name that
 * looked like a marker could not draw the style or script into itself.
 */
#include "view/view.h"

#include <nlohmann/json.hpp>

#include "input/genome_model.h"
#include "results/export.h"
#include "view/page_files.h"

namespace ancestral {

namespace {

// Replaces the first occurrence only; a text without the marker stays as it is.
void Replace(std::string& text, const std::string& marker, const std::string& with) {
  const size_t at = text.find(marker);
  if (at != std::string::npos) text.replace(at, marker.size(), with);
}

}  // namespace

std::string ViewData(const Reconstruction& r, const std::vector<BranchFigures>& figures,
                     const std::vector<SupportRow>* support) {
  const AddedJoints added = support != nullptr ? AddedJointsOf(r, *support) : AddedJoints{};
  nlohmann::json data = ReconstructionJson(r, figures, support != nullptr ? &added : nullptr);
  // Entry k of "branches" must describe figures[k], since the lists are added by position.
  for (size_t k = 0; k < figures.size(); ++k) {
    nlohmann::json broken = nlohmann::json::array(), made = nlohmann::json::array();
    for (const auto& adjacency : figures[k].brokenList) broken.push_back(AdjacencyText(r.genome, adjacency));
    for (const auto& adjacency : figures[k].madeList) made.push_back(AdjacencyText(r.genome, adjacency));
    data["branches"][k]["broken_list"] = broken;
    data["branches"][k]["made_list"] = made;
  }
  data["distance_doc"] = PageFile(kDistanceDoc);
  // The key is there even without a table: null means none was given, an empty array one without
  // rows.
  data["support"] = nullptr;
  if (support != nullptr) {
    nlohmann::json rows = nlohmann::json::array();
    for (const SupportRow& row : *support) {
      rows.push_back({{"node", row.node},
                      {"kind", row.kind},
                      {"item", row.item},
                      {"count", row.count},
                      {"total", row.total},
                      {"added", row.source == "completion"}});
    }
    data["support"] = rows;
  }
  // Bytes that are not UTF-8 become U+FFFD; the default handler would throw.
  std::string text = data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // Inside <script>, "</script" ends the element and "<!--" sends the HTML tokenizer into a state
  // that can swallow the page's own script: no "<" is left as it is. In JSON a "<" can only be in
  // a string, where "\u003c" reads as the same character.
  std::string safe;
  safe.reserve(text.size());
  for (const char c : text) {
    if (c == '<') {
      safe += "\\u003c";
    } else {
      safe += c;
    }
  }
  return safe;
}

std::string ViewHtml(const Reconstruction& r, const std::vector<BranchFigures>& branches,
                     const std::vector<SupportRow>* support) {
  std::string page = PageFile(kPageHtml);
  Replace(page, "/*@style@*/", PageFile(kPageCss));
  Replace(page, "/*@script@*/", PageFile(kPageJs));
  // The marker includes its quotes, so the JSON replaces a whole string literal.
  Replace(page, "\"@data@\"", ViewData(r, branches, support));
  return page;
}

}  // namespace ancestral
