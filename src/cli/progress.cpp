#include "cli/progress.h"

#include "report/report.h"

namespace ancestral {

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

std::string FormatDuration(double seconds) {
  const long total = static_cast<long>(seconds + 0.5);
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  }
  return text;
}

std::string ProgressText(const SweepProgress& p, double elapsedSeconds) {
  std::string text = "settings " + std::to_string(p.settingsDone) + "/" + std::to_string(p.settingsTotal);
  if (p.iteration > 0) text += ", iteration " + std::to_string(p.iteration);
  if (p.costFound) text += ", lowest cost " + FormatCost(p.bestCost);
  text += ", " + FormatDuration(elapsedSeconds) + " elapsed";
  // From the searched settings alone: the repeats are known, and counted done, before any search
  // ends. Settings differ much in cost, so this is a rough guide, not a promise.
  const int searched = p.settingsDone - p.settingsSkipped;
  const int toSearch = p.settingsTotal - p.settingsSkipped;
  if (searched > 0 && searched < toSearch) {
    text += ", about " + FormatDuration(elapsedSeconds / searched * (toSearch - searched)) + " left";
  }
  return text;
}

void ShowProgress(ProgressLine& line, const SweepProgress& progress) {
  line.last = progress;
  const auto now = std::chrono::steady_clock::now();
  if (line.shown && now - line.lastShown < line.interval) return;
  line.lastShown = now;
  line.shown = true;
  std::fprintf(line.stream, "\r\033[K%s", ProgressText(progress, SecondsSince(line.start)).c_str());
  std::fflush(line.stream);
}

void FinishProgress(ProgressLine& line) {
  const SweepProgress& p = line.last;
  ClearProgress(line);
  std::string summary = "done in " + FormatDuration(SecondsSince(line.start)) + ": " +
                        std::to_string(p.settingsDone - p.settingsSkipped) + " settings searched, " +
                        std::to_string(p.settingsSkipped) + " skipped as repeats";
  if (p.costFound) summary += ", lowest cost " + FormatCost(p.bestCost);
  std::fprintf(line.stream, "%s\n", summary.c_str());
  std::fflush(line.stream);
}

void ClearProgress(ProgressLine& line) {
  if (line.shown) std::fprintf(line.stream, "\r\033[K");
  line.shown = false;
  std::fflush(line.stream);
}

}  // namespace ancestral
