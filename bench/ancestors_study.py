#!/usr/bin/env python3
"""How true the ancestors are: adjacency precision, recall and F1 pooled over every ancestor, pieces
(chromosomes per ancestor) against the truth, circular chromosomes, gene-content precision and
recall, and time, for 'run --exact' (the search), 'run --complete --gains once' and 'run' (the
ancestors rebuilt from the species' evidence), on simulations whose root is one linear chromosome:

  20 x 500, rearrangements only, the rate set so that the longest leaf-to-leaf path carries 1x, 2x,
           3x and 4x the gene count in events;
  20 x 300, 80% rearrangements and 20% losses and gains of runs of 5 genes, 1x;
  12 x 500 and 12 x 5,000, 80% inversions and 20% losses and gains of runs of 5 genes, 1x.

Writes OUT/ancestors.md (a Markdown table), OUT/ancestors.json (every replicate) and
OUT/ancestors.svg (F1 and pieces per row, one bar per variant).

Usage: bench/ancestors_study.py --binary build/ancestral [--replicates 5] [--large-replicates 1]
       [--jobs 2] [--rows default|all|ROW,...] [--out docs]

The default rows take about 25 minutes with 2 jobs; the 12 x 5,000 row (--rows all) takes hours
(three searches of 12 x 5,000).
"""
import argparse
import concurrent.futures
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

from complete_study import longest_path  # beside this script


# name: (species, genes, events per gene, share of rearrangements, of losses, of gains, run length,
#        extra simulate options, large)
INVERSIONS = ["--inversion", "1", "--transposition", "0", "--fission", "0", "--fusion", "0", "--translocation", "0"]
ROWS = {
    "20x500 1x": (20, 500, 1, 1.0, 0.0, 0.0, 2, [], False),
    "20x500 2x": (20, 500, 2, 1.0, 0.0, 0.0, 2, [], False),
    "20x500 3x": (20, 500, 3, 1.0, 0.0, 0.0, 2, [], False),
    "20x500 4x": (20, 500, 4, 1.0, 0.0, 0.0, 2, [], False),
    "20x300 indels": (20, 300, 1, 0.8, 0.1, 0.1, 5, [], False),
    "12x500 inversions+indels": (12, 500, 1, 0.8, 0.1, 0.1, 5, INVERSIONS, False),
    "12x5000 inversions+indels": (12, 5000, 1, 0.8, 0.1, 0.1, 5, INVERSIONS, True),
}
VARIANTS = {"exact": ["--exact"], "complete": ["--complete", "--gains", "once"], "default": []}
LABELS = {"exact": "run --exact", "complete": "run --complete --gains once", "default": "run"}


def simulate(binary, folder, row, seed):
    species, genes, multiple, rearrange, loss, gain, run_length, extra, _ = ROWS[row]
    args = [binary, "simulate", "-o", folder, "--species", str(species), "--genes", str(genes), "--chromosomes",
            "1,0", "--circularity", "0", "--run-length", str(run_length), "--seed", str(seed)] + extra
    subprocess.run(args + ["--rate", "1"], check=True, capture_output=True)
    with open(os.path.join(folder, "input.tre")) as f:
        path = longest_path(f.read().strip())
    events = multiple * genes / path  # per unit of branch length
    args += ["--rate", f"{events * rearrange:.6f}", "--loss-rate", f"{events * loss:.6f}",
             "--gain-rate", f"{events * gain:.6f}"]
    subprocess.run(args, check=True, capture_output=True)


def circles(folder):
    """Circular chromosomes of the ancestors in "output"."""
    with open(os.path.join(folder, "output")) as f:
        text = f.read()
    return len(re.findall(r" \(C\)$", text, re.M))


def nearest_leaf(binary, folder):
    """Per ancestor name, the branch length to its nearest leaf; the root is named too."""
    newick = subprocess.run([binary, "export", "-C", folder, "--format", "newick"], check=True,
                            capture_output=True, text=True).stdout.strip()
    edges, names, stack, pos = {}, {}, [], 0
    count = 0

    def add(a, b, length):
        edges.setdefault(a, []).append((b, length))
        edges.setdefault(b, []).append((a, length))

    # Nodes by number; each ")" closes the innermost open node, whose name and length follow.
    while pos < len(newick) and newick[pos] != ";":
        c = newick[pos]
        if c == "(":
            stack.append(count)
            count += 1
            pos += 1
            continue
        if c == ",":
            pos += 1
            continue
        node = stack.pop() if c == ")" else count
        if c == ")":
            pos += 1
        else:
            count += 1
        m = re.match(r"([^:,();]*)(?::([0-9.eE+-]+))?", newick[pos:])
        names[node] = m.group(1)
        pos += len(m.group(0))
        if stack:
            add(stack[-1], node, float(m.group(2) or 1.0))
    leaves = {n for n in names if len(edges.get(n, [])) == 1 and n != 0}
    result = {}
    for start, name in names.items():
        if start in leaves:
            continue
        best, todo, seen = float("inf"), [(start, 0.0)], {start}
        while todo:
            node, d = todo.pop()
            if node in leaves:
                best = min(best, d)
                continue
            for other, length in edges.get(node, []):
                if other not in seen:
                    seen.add(other)
                    todo.append((other, d + length))
        result[name] = ("root" if start == 0 else best)
    return result


DISTANCES = [("root", None), ("< 0.8", 0.8), ("0.8-1.5", 1.5), ("1.5-2.5", 2.5), (">= 2.5", float("inf"))]


def distance_bin(d):
    if d == "root":
        return "root"
    return next(label for label, top in DISTANCES[1:] if d < top)


def run_and_score(binary, folder, variant, threads):
    start = time.monotonic()
    subprocess.run([binary, "run", "-C", folder, "-q", "-t", str(threads)] + VARIANTS[variant], check=True,
                   capture_output=True)
    elapsed = time.monotonic() - start
    out = subprocess.run([binary, "score", "-C", folder, "--truth", os.path.join(folder, "truth.grimm"), "--tsv"],
                         check=True, capture_output=True, text=True).stdout.splitlines()
    header = out[0].split("\t")
    rows = [dict(zip(header, line.split("\t"))) for line in out[1:]]
    total, ancestors = rows[-1], len(rows) - 1
    near = nearest_leaf(binary, folder)
    by_distance = {}
    for row in rows[:-1]:
        counts = by_distance.setdefault(distance_bin(near[row["node"]]), [0, 0, 0])
        for k, key in enumerate(("adj_reconstructed", "adj_true", "adj_shared")):
            counts[k] += int(row[key])
    made, true, shared = (int(total[k]) for k in ("adj_reconstructed", "adj_true", "adj_shared"))
    p = shared / made if made else 1.0
    r = shared / true if true else 1.0
    return {"f1": 2 * p * r / (p + r) if p + r else 0.0, "precision": p, "recall": r,
            "pieces": int(total["chr_reconstructed"]) / ancestors, "truth": int(total["chr_true"]) / ancestors,
            "circles": circles(folder), "gene_precision": float(total["gene_precision"]),
            "gene_recall": float(total["gene_recall"]), "seconds": elapsed, "by_distance": by_distance}


def one(binary, row, seed, threads):
    with tempfile.TemporaryDirectory(prefix="ancestral-study-") as folder:
        simulate(binary, folder, row, seed)
        return (row, seed), {v: run_and_score(binary, folder, v, threads) for v in VARIANTS}


def plot(table, rows, path):
    """Two panels: F1, and pieces over the truth, per row; a bar per variant."""
    colours = {"exact": "#9e9e9e", "complete": "#1f77b4", "default": "#d62728"}
    left, top, panel_h, gap, bar, group_gap = 70, 40, 220, 70, 14, 22
    group = bar * len(VARIANTS) + group_gap
    width = left + group * len(rows) + 200
    height = top + 2 * panel_h + gap + 150
    svg = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" font-family="sans-serif" '
           'font-size="12"><rect width="100%" height="100%" fill="white"/>']
    panels = [("adjacency F1, all ancestors", lambda r: r["f1"], 0.4, 1.0, "{:.1f}", [0.4, 0.6, 0.8, 1.0]),
              ("pieces / true chromosomes (log)", lambda r: max(r["pieces"] / r["truth"], 1e-9), 0.5, 400.0,
               "{:g}", [0.5, 1, 2, 5, 20, 100, 400])]
    import math
    for p, (title, value, lo, hi, fmt, ticks) in enumerate(panels):
        y0 = top + p * (panel_h + gap)
        log = p == 1
        def y(v):
            v = min(max(v, lo), hi)
            share = (math.log(v) - math.log(lo)) / (math.log(hi) - math.log(lo)) if log else (v - lo) / (hi - lo)
            return y0 + panel_h * (1 - share)
        svg.append(f'<text x="{left}" y="{y0 - 12}" font-weight="bold">{title}</text>')
        for t in ticks:
            svg.append(f'<line x1="{left}" x2="{left + group * len(rows)}" y1="{y(t):.1f}" y2="{y(t):.1f}" '
                       'stroke="#ddd"/>')
            svg.append(f'<text x="{left - 6}" y="{y(t) + 4:.1f}" text-anchor="end">{fmt.format(t)}</text>')
        for k, row in enumerate(rows):
            x0 = left + k * group + group_gap / 2
            for j, v in enumerate(VARIANTS):
                mean = statistics.mean(value(r[v]) for r in table[row])
                x = x0 + j * bar
                svg.append(f'<rect x="{x:.1f}" y="{y(mean):.1f}" width="{bar - 2}" height="{y(lo) - y(mean):.1f}" '
                           f'fill="{colours[v]}"/>')
            if p == 1:
                label_x = x0 + bar * len(VARIANTS) / 2
                label_y = y0 + panel_h + 16
                svg.append(f'<text x="{label_x:.1f}" y="{label_y:.1f}" text-anchor="end" '
                           f'transform="rotate(-30 {label_x:.1f} {label_y:.1f})">{row}</text>')
    for j, v in enumerate(VARIANTS):
        lx, ly = left + group * len(rows) + 16, top + 20 * j
        svg.append(f'<rect x="{lx}" y="{ly - 10}" width="12" height="12" fill="{colours[v]}"/>')
        svg.append(f'<text x="{lx + 18}" y="{ly}">{LABELS[v]}</text>')
    svg.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(svg) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--replicates", type=int, default=5)
    parser.add_argument("--large-replicates", type=int, default=1, help="replicates of the 12 x 5,000 row")
    parser.add_argument("--rows", default="default",
                        help="comma-separated names of ROWS; default: all but the 12 x 5,000 row; all: every row")
    parser.add_argument("--jobs", type=int, default=2, help="runs at once, each on one thread")
    parser.add_argument("--out", default="docs")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    rows = (list(ROWS) if args.rows == "all" else [row for row in ROWS if not ROWS[row][8]]
            if args.rows == "default" else args.rows.split(","))
    jobs = [(row, 100 + r) for row in rows
            for r in range(1, (args.large_replicates if ROWS[row][8] else args.replicates) + 1)]
    # The long ones first, so that they do not finish alone at the end.
    jobs.sort(key=lambda job: -ROWS[job[0]][0] * ROWS[job[0]][1])
    table = {}
    with concurrent.futures.ProcessPoolExecutor(args.jobs) as pool:
        futures = [pool.submit(one, binary, row, seed, 1) for row, seed in jobs]
        for future in concurrent.futures.as_completed(futures):
            (row, seed), results = future.result()
            table.setdefault(row, []).append(results)
            print(row, seed, {v: (round(r["f1"], 3), round(r["pieces"], 1)) for v, r in results.items()},
                  file=sys.stderr, flush=True)
    rows = [row for row in rows if row in table]
    lines = ["Each cell: " + " / ".join(LABELS[v] for v in VARIANTS) + "; means over the replicates (seeds 101 "
             "and on), F1 also (min-max). Pieces: chromosomes per ancestor; circles: circular chromosomes in all "
             "ancestors of all replicates; time: one run on one thread.", "",
             "| row | replicates | adjacency F1 | precision | recall | pieces (truth) | circles | gene precision | "
             "gene recall | time |", "|---|---|---|---|---|---|---|---|---|---|"]
    for row in rows:
        results = table[row]
        mean = lambda v, key: statistics.mean(r[v][key] for r in results)
        cells = lambda key, fmt: " / ".join(fmt.format(mean(v, key)) for v in VARIANTS)
        f1 = " / ".join(f"{mean(v, 'f1'):.3f} ({min(r[v]['f1'] for r in results):.3f}-"
                        f"{max(r[v]['f1'] for r in results):.3f})" for v in VARIANTS)
        circles_total = " / ".join(str(sum(r[v]["circles"] for r in results)) for v in VARIANTS)
        lines.append(f"| {row} | {len(results)} | {f1} | {cells('precision', '{:.3f}')} | "
                     f"{cells('recall', '{:.3f}')} | {cells('pieces', '{:.1f}')} ({mean('default', 'truth'):.1f}) | "
                     f"{circles_total} | {cells('gene_precision', '{:.3f}')} | {cells('gene_recall', '{:.3f}')} | "
                     f"{cells('seconds', '{:.0f} s')} |")
    lines += ["", "Where `run` misses: adjacency precision / recall of its ancestors by the branch length to their "
              "nearest leaf (the root apart), pooled over the replicates.", "",
              "| row | " + " | ".join(label for label, _ in DISTANCES) + " |",
              "|---|" + "---|" * len(DISTANCES)]
    for row in rows:
        cells = []
        for label, _ in DISTANCES:
            made = sum(r["default"]["by_distance"].get(label, [0, 0, 0])[0] for r in table[row])
            true = sum(r["default"]["by_distance"].get(label, [0, 0, 0])[1] for r in table[row])
            shared = sum(r["default"]["by_distance"].get(label, [0, 0, 0])[2] for r in table[row])
            cells.append(f"{shared / made:.3f} / {shared / true:.3f}" if made and true else "")
        lines.append(f"| {row} | " + " | ".join(cells) + " |")
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "ancestors.json"), "w") as f:
        json.dump(table, f, indent=0)
    with open(os.path.join(args.out, "ancestors.md"), "w") as f:
        f.write("\n".join(lines) + "\n")
    plot(table, rows, os.path.join(args.out, "ancestors.svg"))
    print("\n".join(lines))


if __name__ == "__main__":
    main()
