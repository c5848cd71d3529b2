#!/usr/bin/env bash
# Whole runs on inputs larger than the usual sizes (60 children, 400 leaves, 100 chromosomes, 65537 lines), with their time and
# peak resident memory:  bench/beyond_limits.sh [path/to/ancestral]
set -euo pipefail
binary=$(realpath "${1:-build/ancestral}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {  # name; input.tre and input.chrom already in $work/$name
  (cd "$work/$1" && /usr/bin/time -f "$1: %e s, %M KiB peak" "$binary" 2>&1 >/dev/null | tail -1)
  grep -m1 '^#leaves' "$work/$1/output" | sed "s/^/  /"
}

# 60 children under the root, three genes.
mkdir -p "$work/star60"
awk 'BEGIN { printf "("; for (i = 1; i <= 60; i++) printf "%s%d", (i > 1 ? "," : ""), i; print ");" }' \
  > "$work/star60/input.tre"
awk 'BEGIN { for (i = 1; i <= 60; i++) { if (i > 1) print "*"; print (i % 3 ? "+a +b +c L" : "+a -b +c L") } }' \
  > "$work/star60/input.chrom"
run star60

# 400 leaves in a caterpillar tree, three genes.
mkdir -p "$work/caterpillar400"
awk 'BEGIN { s = "1"; for (i = 2; i <= 400; i++) s = "(" s "," i ")"; print s ";" }' > "$work/caterpillar400/input.tre"
awk 'BEGIN { for (i = 1; i <= 400; i++) { if (i > 1) print "*"; print (i % 5 ? "+a +b +c C" : "+a -c +b C") } }' \
  > "$work/caterpillar400/input.chrom"
run caterpillar400

# 100 chromosomes in one species, one gene each.
mkdir -p "$work/chromosomes100"
echo "(1,2);" > "$work/chromosomes100/input.tre"
awk 'BEGIN { for (i = 1; i <= 100; i++) print "+g" i " L"; print "*";
             for (i = 1; i <= 100; i += 2) print "+g" i " +g" i + 1 " L" }' > "$work/chromosomes100/input.chrom"
run chromosomes100

# 65537 lines: comments around three species.
mkdir -p "$work/lines65537"
echo "((1,2),3);" > "$work/lines65537/input.tre"
awk 'BEGIN { for (i = 1; i <= 65531; i++) print "# line " i;
             print "+a +b L"; print "*"; print "+b -a L"; print "*"; print "+a C"; print "# end" }' \
  > "$work/lines65537/input.chrom"
wc -l < "$work/lines65537/input.chrom" | sed 's/^/  lines: /'
run lines65537
