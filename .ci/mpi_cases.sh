#!/usr/bin/env bash
# The end-to-end cases under MPI: every case with 1 to 4 processes must give the expected "output"
# and exit status, byte for byte.  .ci/mpi_cases.sh path/to/ancestral-built-with-MPI
set -euo pipefail
binary=$(realpath "$1")
cases=$(dirname "$0")/../tests/e2e/cases
failed=0
checked=0
for case in "$cases"/*/; do
  name=$(basename "$case")
  expected_status=0
  [ -f "$case/expected_status" ] && expected_status=$(cat "$case/expected_status")
  for np in 1 2 3 4; do
    work=$(mktemp -d)
    cp "$case/input.tre" "$case/input.chrom" "$work/"
    status=0
    mpirun --allow-run-as-root --oversubscribe -np "$np" "$binary" run -C "$work" -t 1 \
      >"$work/log" 2>&1 || status=$?
    if [ "$status" -ne "$expected_status" ] || ! cmp -s "$work/output" "$case/output"; then
      echo "FAILED: $name with $np processes (exit $status, expected $expected_status)"
      cat "$work/log"
      failed=$((failed + 1))
    fi
    checked=$((checked + 1))
    rm -rf "$work"
  done
done
echo "MPI cases: $((checked - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
