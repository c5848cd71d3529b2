#!/usr/bin/env python3
"""Whole ancestors: adjacency precision, recall and F1, pieces per ancestor and time, with and without
'run --complete', on simulations of 20 species x 500 genes whose root is one linear chromosome, the
rate set from the tree so that the longest leaf-to-leaf path carries 1x, 2x, 3x and 4x the gene
count in events. Writes a Markdown table and an SVG plot.

Usage: bench/complete_study.py --binary build/ancestral [--replicates 5] [--jobs 2] [--out docs]
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def longest_path(newick):
    """Longest leaf-to-leaf path of a tree with branch lengths."""
    pos = 0

    def node():
        nonlocal pos
        children = []
        if newick[pos] == "(":
            pos += 1
            while True:
                children.append(node())
                if newick[pos] == ",":
                    pos += 1
                    continue
                pos += 1  # ')'
                break
        while newick[pos] not in ",):;":
            pos += 1
        length = 0.0
        if newick[pos] == ":":
            m = re.match(r":([0-9.eE+-]+)", newick[pos:])
            length = float(m.group(1))
            pos += len(m.group(0))
        # (deepest leaf below, longest path inside)
        if not children:
            return length, 0.0
        depths = sorted((d for d, _ in children), reverse=True)
        inside = max(max(p for _, p in children), depths[0] + (depths[1] if len(depths) > 1 else 0.0))
        return depths[0] + length, inside

    return node()[1]


SHAPES = {
    # name: (share of the events that are rearrangements, losses, gains; run length)
    "rearrangements": (1.0, 0.0, 0.0, 2),
    "indels of 5": (0.8, 0.1, 0.1, 5),
}


def simulate(binary, folder, genes, multiple, shape, seed):
    rearrange, loss, gain, run_length = SHAPES[shape]
    args = [binary, "simulate", "-o", folder, "--species", "20", "--genes", str(genes), "--chromosomes", "1,0",
            "--circularity", "0", "--run-length", str(run_length), "--seed", str(seed)]
    subprocess.run(args + ["--rate", "1"], check=True, capture_output=True)
    with open(os.path.join(folder, "input.tre")) as f:
        path = longest_path(f.read().strip())
    events = multiple * genes / path  # per unit of branch length
    args += ["--rate", f"{events * rearrange:.6f}", "--loss-rate", f"{events * loss:.6f}",
             "--gain-rate", f"{events * gain:.6f}"]
    subprocess.run(args, check=True, capture_output=True)


def score(binary, folder, support):
    """Figures with the completion and, from its marked joints, without it."""
    out = subprocess.run([binary, "score", "-C", folder, "--truth", os.path.join(folder, "truth.grimm"), "--tsv",
                          "--support", support], check=True, capture_output=True, text=True).stdout.splitlines()
    header = out[0].split("\t")
    rows = [dict(zip(header, line.split("\t"))) for line in out[1:]]
    total, ancestors = rows[-1], len(rows) - 1
    made, true, shared = (int(total[k]) for k in ("adj_reconstructed", "adj_true", "adj_shared"))
    added, right = int(total["adj_completion"]), int(total["adj_completion_true"])
    pieces = int(total["chr_reconstructed"])
    gene_precision = float(total["gene_precision"])

    def figures(made, shared, pieces):
        p = shared / made if made else 1.0
        r = shared / true if true else 1.0
        return p, r, 2 * p * r / (p + r) if p + r else 0.0, pieces / ancestors, gene_precision

    # Each added joint joined two linear pieces (the species are linear), so one piece fewer.
    return figures(made - added, shared - right, pieces + added), figures(made, shared, pieces)


def one(binary, genes, multiple, shape, seed):
    with tempfile.TemporaryDirectory() as folder:
        simulate(binary, folder, genes, multiple, shape, seed)
        support = os.path.join(folder, "support.tsv")
        start = time.monotonic()
        run = subprocess.run([binary, "run", "-C", folder, "-t", "1", "--complete", "--support", support],
                             check=True, capture_output=True, text=True)
        elapsed = time.monotonic() - start
        completion = float(re.search(r"added in ([0-9.]+) s", run.stderr).group(1))
        search, complete = score(binary, folder, support)
    return (shape, multiple, seed), {"search": search + (elapsed - completion,),
                                     "--complete": complete + (elapsed,)}


def plot(table, variants, path):
    width, height, left, bottom, top, right = 560, 340, 60, 50, 20, 170
    colours = ["#1f77b4", "#d62728", "#2ca02c", "#9467bd"]
    lo = 0.5
    x = lambda m: left + (m - 1) / 3 * (width - left - right)
    y = lambda f: top + (1 - (f - lo) / (1 - lo)) * (height - top - bottom)
    svg = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" font-family="sans-serif" '
           f'font-size="12"><rect width="100%" height="100%" fill="white"/>']
    for f in [0.5, 0.6, 0.7, 0.8, 0.9, 1.0]:
        svg.append(f'<line x1="{left}" x2="{width - right}" y1="{y(f):.1f}" y2="{y(f):.1f}" stroke="#ddd"/>')
        svg.append(f'<text x="{left - 6}" y="{y(f) + 4:.1f}" text-anchor="end">{f:.1f}</text>')
    for m in [1, 2, 3, 4]:
        svg.append(f'<text x="{x(m):.1f}" y="{height - bottom + 18}" text-anchor="middle">{m}x</text>')
    svg.append(f'<text x="{(left + width - right) / 2:.1f}" y="{height - 10}" text-anchor="middle">events on the '
               f'longest leaf-to-leaf path, per gene</text>')
    svg.append(f'<text transform="translate(16,{(top + height - bottom) / 2:.1f}) rotate(-90)" '
               f'text-anchor="middle">adjacency F1, all ancestors</text>')
    k = 0
    for shape in SHAPES:
        for name, _ in variants:
            points = [(m, statistics.mean(r[name][2] for r in table[(shape, m)])) for m in [1, 2, 3, 4]
                      if (shape, m) in table]
            if not points:
                continue
            colour = colours[k % len(colours)]
            dash = ' stroke-dasharray="5,3"' if shape != "rearrangements" else ""
            svg.append(f'<polyline fill="none" stroke="{colour}" stroke-width="2"{dash} points="' +
                       " ".join(f"{x(m):.1f},{y(f):.1f}" for m, f in points) + '"/>')
            for m, f in points:
                svg.append(f'<circle cx="{x(m):.1f}" cy="{y(f):.1f}" r="3" fill="{colour}"/>')
            ly = top + 16 * k + 10
            svg.append(f'<line x1="{width - right + 10}" x2="{width - right + 30}" y1="{ly}" y2="{ly}" '
                       f'stroke="{colour}" stroke-width="2"{dash}/>')
            svg.append(f'<text x="{width - right + 35}" y="{ly + 4}">{name}, {shape}</text>')
            k += 1
    svg.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(svg) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--genes", type=int, default=500)
    parser.add_argument("--replicates", type=int, default=5)
    parser.add_argument("--multiples", default="1,2,3,4")
    parser.add_argument("--shapes", default=",".join(SHAPES))
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--out", default="docs")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    variants = [("search", []), ("--complete", ["--complete"])]  # one run: the marked joints give both
    multiples = [int(m) for m in args.multiples.split(",")]
    jobs = [(shape, m, 100 + r) for shape in args.shapes.split(",") for m in multiples
            for r in range(1, args.replicates + 1)]
    table = {}
    with concurrent.futures.ProcessPoolExecutor(args.jobs) as pool:
        futures = [pool.submit(one, binary, args.genes, m, shape, seed) for shape, m, seed in jobs]
        for future in concurrent.futures.as_completed(futures):
            (shape, m, seed), results = future.result()
            table.setdefault((shape, m), []).append(results)
            print(shape, m, seed, {k: tuple(round(v, 3) for v in r) for k, r in results.items()}, file=sys.stderr,
                  flush=True)
    lines = [f"Adjacency figures over all ancestors, 20 species x {args.genes} genes, {args.replicates} replicates "
             "per point (seeds 101 and on): mean (min-max) F1; mean precision, recall, pieces per ancestor "
             "(the truth: about 1) and run time on one thread.", "",
             "| events per gene | shape | F1 search | F1 --complete | precision search / --complete | recall "
             "search / --complete | pieces search / --complete | time search / --complete |",
             "|---|---|---|---|---|---|---|---|"]
    for shape in args.shapes.split(","):
        for m in multiples:
            rows = table.get((shape, m))
            if not rows:
                continue
            col = lambda name, i: [r[name][i] for r in rows]
            f1 = lambda name: (f"{statistics.mean(col(name, 2)):.3f} ({min(col(name, 2)):.3f}-"
                               f"{max(col(name, 2)):.3f})")
            pair = lambda i, fmt: " / ".join(fmt.format(statistics.mean(col(n, i))) for n, _ in variants)
            lines.append(f"| {m}x | {shape} | {f1('search')} | {f1('--complete')} | {pair(0, '{:.3f}')} | "
                         f"{pair(1, '{:.3f}')} | {pair(3, '{:.1f}')} | {pair(5, '{:.1f} s')} |")
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "complete.md"), "w") as f:
        f.write("\n".join(lines) + "\n")
    plot(table, variants, os.path.join(args.out, "complete.svg"))
    print("\n".join(lines))


if __name__ == "__main__":
    main()
