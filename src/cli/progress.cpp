#include "cli/progress.h"

#include <algorithm>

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

std::string ProgressText(const SweepProgress& p, double elapsedSeconds, double leftSeconds) {
  const int searched = p.settingsDone - p.settingsSkipped;
  const int toSearch = p.settingsTotal - p.settingsSkipped;
  std::string text = "searched " + std::to_string(searched) + "/" + std::to_string(toSearch) +
                     " distinct settings (" + std::to_string(p.settingsSkipped) + " repeats)";
  if (p.iteration > 0) text += ", iteration " + std::to_string(p.iteration);
  if (p.costFound) text += ", lowest cost " + FormatCost(p.bestCost);
  text += ", " + FormatDuration(elapsedSeconds) + " elapsed";
  if (leftSeconds >= 0) text += ", about " + FormatDuration(leftSeconds) + " left";
  return text;
}

double TimeLeft(ProgressLine& line, const SweepProgress& p, double elapsedSeconds) {
  const int searched = p.settingsDone - p.settingsSkipped;
  const int toSearch = p.settingsTotal - p.settingsSkipped;
  if (searched >= toSearch) return -1;
  // Settings differ much in cost: wait for two of them, and a twentieth of many.
  if (searched < 2 || searched * 10 < toSearch / 2) return -1;
  if (searched != line.searchedSeen) {
    line.searchedSeen = searched;
    const double projected = elapsedSeconds / searched * toSearch;
    line.expectedEnd =
        line.expectedEnd < 0 ? projected : line.expectedEnd + 0.3 * (projected - line.expectedEnd);
  }
  return std::max(0.0, line.expectedEnd - elapsedSeconds);
}

void ShowProgress(ProgressLine& line, const SweepProgress& progress) {
  line.last = progress;
  const auto now = std::chrono::steady_clock::now();
  const std::chrono::milliseconds interval(line.terminal ? 250 : 5000);
  const double elapsed = SecondsSince(line.start);
  const double left = TimeLeft(line, progress, elapsed);
  if (line.lastShown.time_since_epoch().count() != 0 && now - line.lastShown < interval) return;
  line.lastShown = now;
  const std::string text = ProgressText(progress, elapsed, left);
  if (line.terminal) {
    line.shown = true;
    std::fprintf(line.stream, "\r\033[K%s", text.c_str());
  } else {
    std::fprintf(line.stream, "%s\n", text.c_str());
  }
  std::fflush(line.stream);
}

void FinishProgress(ProgressLine& line) {
  const SweepProgress& p = line.last;
  ClearProgress(line);
  const int searched = p.settingsDone - p.settingsSkipped;
  std::string summary = "done in " + FormatDuration(SecondsSince(line.start)) + ": " +
                        std::to_string(searched) + " distinct settings searched (" +
                        std::to_string(p.settingsSkipped) + " repeats), " + std::to_string(p.settingsCapped) +
                        " stopped at the iteration cap of " + std::to_string(p.iterationCap);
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
