// The interactive view of a reconstruction: one self-contained HTML page (script, style and data
// inline; nothing loaded from elsewhere) that draws the tree and every genome, and answers
// hover, search and clicks. The page's own code is in src/view/page/; this side only embeds it
// with the data.
#pragma once
#include <string>
#include <vector>

#include "report/support_table.h"
#include "results/branches.h"
#include "results/reconstruction.h"

namespace ancestral {

// The data the page reads: the JSON export's model, each branch's adjacencies broken and made
// by their two genes, and the support rows when given. `branches` as BranchesOf gives them.
std::string ViewData(const Reconstruction& reconstruction, const std::vector<BranchFigures>& branches,
                     const std::vector<SupportRow>* support);

// The whole page.
std::string ViewHtml(const Reconstruction& reconstruction, const std::vector<BranchFigures>& branches,
                     const std::vector<SupportRow>* support);

}  // namespace ancestral
