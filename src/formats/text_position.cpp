/*
 * Joins kind, file, position and description into one message, with a second line only for a hint
 * that is not empty.
 */
#include "formats/text_position.h"

namespace ancestral {

std::string FormatProblem(const std::string& kind, const std::string& file, const TextProblem& problem) {
  std::string text = kind + ": '" + file + "' line " + std::to_string(problem.at.line) + ", column " +
                     std::to_string(problem.at.column) + ": " + problem.what;
  if (!problem.hint.empty()) text += "\nhint: " + problem.hint;
  return text;
}

}  // namespace ancestral
