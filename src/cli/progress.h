// The progress of a long run on stderr: on a terminal one line that rewrites itself a few times a
// second, replaced at the end by a summary; elsewhere (asked for with --progress) a plain line
// every few seconds, then the summary.
#pragma once
#include <chrono>
#include <cstdio>
#include <string>

#include "run/driver.h"

namespace ancestral {

struct ProgressLine {
  std::FILE* stream = stderr;
  bool terminal = true;  // rewrite one line; otherwise plain lines, further apart
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastShown{};
  SweepProgress last;
  bool shown = false;       // a line is on the screen and must be cleared
  int searchedSeen = 0;     // searched settings when the estimate was last updated
  double expectedEnd = -1;  // seconds from the start, smoothed; negative while unknown
};

// The estimated seconds left, or a negative number while too few settings are searched to
// tell. The expected end moves only when a setting ends, and then only part of the way to the
// new projection, so the estimate counts down instead of jumping.
double TimeLeft(ProgressLine& line, const SweepProgress& progress, double elapsedSeconds);

// "m:ss" or "h:mm:ss".
std::string FormatDuration(double seconds);

// The line for `progress` after `elapsed` seconds: distinct settings searched and repeats,
// iteration, lowest cost, elapsed time and, when `leftSeconds` is not negative, the time left.
// `brief`: the same in fewer words, without the repeats, the times first.
std::string ProgressText(const SweepProgress& progress, double elapsedSeconds, double leftSeconds,
                         bool brief = false);

// The line for a terminal `width` columns wide (0: unknown): in full if it fits, else brief, cut
// to fit if need be; always shorter than the width, so that it never wraps.
std::string FitProgressText(const SweepProgress& progress, double elapsedSeconds, double leftSeconds,
                            int width);

// Shows the progress unless the last line is younger than the interval.
void ShowProgress(ProgressLine& line, const SweepProgress& progress);

// Clears the line and writes the summary: time, settings searched and skipped, cost.
void FinishProgress(ProgressLine& line);

// Clears the line without a summary (the run failed).
void ClearProgress(ProgressLine& line);

}  // namespace ancestral
