// The progress line of a long run: one line on stderr that rewrites itself a few times a
// second, replaced at the end by a summary.
#pragma once
#include <chrono>
#include <cstdio>
#include <string>

#include "run/driver.h"

namespace ancestral {

struct ProgressLine {
  std::FILE* stream = stderr;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastShown{};
  std::chrono::milliseconds interval{250};
  SweepProgress last;
  bool shown = false;  // a line is on the screen and must be cleared
};

// "m:ss" or "h:mm:ss".
std::string FormatDuration(double seconds);

// The line for `progress` after `elapsed` seconds: settings done, iteration, lowest cost,
// elapsed time and an estimate of the time left.
std::string ProgressText(const SweepProgress& progress, double elapsedSeconds);

// Shows the progress unless the last line is younger than the interval.
void ShowProgress(ProgressLine& line, const SweepProgress& progress);

// Clears the line and writes the summary: time, settings searched and skipped, cost.
void FinishProgress(ProgressLine& line);

// Clears the line without a summary (the run failed).
void ClearProgress(ProgressLine& line);

}  // namespace ancestral
