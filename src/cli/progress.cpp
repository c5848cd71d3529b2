/*
 * Turns snapshots of a running sweep into progress text with a time estimate, and writes it to a
 * stream. On a terminal one line is rewritten in place, while elsewhere separate lines are
 * appended at longer intervals. The ProgressLine passed in holds the state between calls: the
 * latest snapshot, the time of the last output, the smoothed estimate and whether a line is on
 * screen. ShowProgress feeds it, and FinishProgress reads its last snapshot for the closing
 * summary.
 */
#include "cli/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "report/report.h"

namespace ancestral {

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The columns of the terminal `stream` writes to, asked at every line (the window may be
// resized); 0 when it does not say.
int TerminalWidth(std::FILE* stream) {
  winsize size{};
  // A stream that is not a terminal fails here, and the resulting 0 makes FitProgressText leave
  // the text at full length.
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace

std::string FormatDuration(double seconds) {
  // Rounding comes before the split into units, so 59.6 seconds gives 1:00 and not 0:60.
  const long total = static_cast<long>(seconds + 0.5);
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  }
  return text;
}

std::string ProgressText(const SweepProgress& p, double elapsedSeconds, double leftSeconds, bool brief) {
  // Repeats leave both sides of the fraction: 30 done of 100 with 10 skipped shows 20/90.
  const int searched = p.settingsDone - p.settingsSkipped;
  const int toSearch = p.settingsTotal - p.settingsSkipped;
  const std::string counts = std::to_string(searched) + "/" + std::to_string(toSearch);
  const std::string times =
      FormatDuration(elapsedSeconds) + " elapsed" +
      (leftSeconds >= 0 ? (brief ? ", " : ", about ") + FormatDuration(leftSeconds) + " left"
                        : std::string());
  // Brief, the times come first: a line cut at a narrow terminal's edge loses the cost's digits.
  std::string text =
      brief ? counts + " settings, " + times
            : "searched " + counts + " distinct settings (" + std::to_string(p.settingsSkipped) + " repeats)";
  if (p.iteration > 0) text += ", iteration " + std::to_string(p.iteration);
  if (p.costFound) text += (brief ? ", cost " : ", lowest cost ") + FormatCost(p.bestCost);
  if (!brief) text += ", " + times;
  return text;
}

std::string FitProgressText(const SweepProgress& p, double elapsedSeconds, double leftSeconds, int width) {
  std::string text = ProgressText(p, elapsedSeconds, leftSeconds);
  if (width <= 0 || static_cast<int>(text.size()) < width) return text;
  text = ProgressText(p, elapsedSeconds, leftSeconds, true);
  // At most width - 1 characters stay, which keeps the last column free.
  if (static_cast<int>(text.size()) >= width) text.resize(static_cast<size_t>(std::max(0, width - 1)));
  return text;
}

// Returns -1 while there is no estimate, which ProgressText takes as a sign to omit the time left.
// With 100 settings to search, estimates start at the fifth.
double TimeLeft(ProgressLine& line, const SweepProgress& p, double elapsedSeconds) {
  const int searched = p.settingsDone - p.settingsSkipped;
  const int toSearch = p.settingsTotal - p.settingsSkipped;
  if (searched >= toSearch) return -1;
  // Settings differ much in cost: wait for two of them, and a twentieth of many.
  if (searched < 2 || searched * 10 < toSearch / 2) return -1;
  // Projects only when the count has moved; between counts the expected end stands still and the
  // time left runs down. For example, 5 of 100 after 10 s projects 200 s; 8 after 20 s projects
  // 250 s, which moves the end to 215 s and leaves 195 s.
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
  // Runs before the interval check, so that calls which print nothing still update the estimate.
  const double left = TimeLeft(line, progress, elapsed);
  // A zero time point means nothing was shown yet, so the first call prints at once.
  if (line.lastShown.time_since_epoch().count() != 0 && now - line.lastShown < interval) return;
  line.lastShown = now;
  if (line.terminal) {
    // A line longer than the terminal wraps, and the carriage return then rewrites only its
    // last part: the line fits the width, briefer or cut.
    const std::string text = FitProgressText(progress, elapsed, left, TerminalWidth(line.stream));
    line.shown = true;
    std::fprintf(line.stream, "\r\033[K%s", text.c_str());
  } else {
    std::fprintf(line.stream, "%s\n", ProgressText(progress, elapsed, left).c_str());
  }
  std::fflush(line.stream);
}

void FinishProgress(ProgressLine& line) {
  const SweepProgress& p = line.last;
  // Erases the live line first, so that the summary takes its place.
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
