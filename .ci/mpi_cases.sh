#!/usr/bin/env bash
# The end-to-end cases under MPI: every case with 1 to 4 processes must give the expected "output"
# and exit status, byte for byte, and the stderr of the one-process run (mpirun's own notices left
# out); so must the failures that one process alone finds.  .ci/mpi_cases.sh path/to/ancestral-built-with-MPI
set -euo pipefail
binary=$(realpath "$1")
cases=$(dirname "$0")/../tests/e2e/cases
failed=0
checked=0
# Runs `np` processes on the folder $work with the options after it; its stderr, without mpirun's
# blocks between lines of dashes, goes to $work/stderr.<np>.
run_processes() {
  local np=$1
  shift
  local status=0
  timeout 300 mpirun --allow-run-as-root --oversubscribe -np "$np" "$binary" run -C "$work" -t 1 "$@" \
    >/dev/null 2>"$work/raw" || status=$?
  sed '/^-----/,/^-----/d' "$work/raw" >"$work/stderr.$np"
  return "$status"
}

for case in "$cases"/*/; do
  name=$(basename "$case")
  expected_status=0
  [ -f "$case/expected_status" ] && expected_status=$(cat "$case/expected_status")
  work=$(mktemp -d)
  for np in 1 2 3 4; do
    cp "$case/input.tre" "$case/input.chrom" "$work/"
    status=0
    run_processes "$np" --exact || status=$?
    if [ "$status" -ne "$expected_status" ] || ! cmp -s "$work/output" "$case/output" ||
      ! cmp -s "$work/stderr.1" "$work/stderr.$np"; then
      echo "FAILED: $name with $np processes (exit $status, expected $expected_status)"
      cat "$work/raw"
      failed=$((failed + 1))
    fi
    checked=$((checked + 1))
    rm -f "$work/output"
  done
  rm -rf "$work"
done

# Failures found by process 0 alone: every process stops with status 1, and one message is given.
for failure in output-folder support-path; do
  work=$(mktemp -d)
  cp "$cases/case5007/input.tre" "$cases/case5007/input.chrom" "$work/"
  options=()
  if [ "$failure" = output-folder ]; then mkdir "$work/output"; else options=(--support /nonexistent/support.tsv); fi
  for np in 1 2 3 4; do
    status=0
    run_processes "$np" "${options[@]}" || status=$?
    if [ "$status" -ne 1 ] || [ "$(wc -l <"$work/stderr.$np")" -ne 1 ] || ! cmp -s "$work/stderr.1" "$work/stderr.$np"; then
      echo "FAILED: $failure with $np processes (exit $status, expected 1 and one message)"
      cat "$work/raw"
      failed=$((failed + 1))
    fi
    checked=$((checked + 1))
  done
  rm -rf "$work"
done
# The rebuild (run) and the completion (run --complete) on a simulated input where they add
# joints: the same "output" and support table with any number of processes.
for variant in rebuild complete; do
  work=$(mktemp -d)
  "$binary" simulate -o "$work" --species 8 --genes 30 --chromosomes 1,0 --circularity 0 --rate 8 --seed 1 >/dev/null
  options=()
  [ "$variant" = complete ] && options=(--complete)
  for np in 1 2 3 4; do
    status=0
    run_processes "$np" "${options[@]}" --support "$work/support.$np" || status=$?
    mv "$work/output" "$work/output.$np" 2>/dev/null || true
    if [ "$status" -ne 0 ] || ! grep -q completion "$work/support.$np" || ! cmp -s "$work/output.1" "$work/output.$np" ||
      ! cmp -s "$work/support.1" "$work/support.$np"; then
      echo "FAILED: the $variant with $np processes (exit $status)"
      cat "$work/raw"
      failed=$((failed + 1))
    fi
    checked=$((checked + 1))
  done
  rm -rf "$work"
done

echo "MPI cases: $((checked - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
