#!/usr/bin/env python3
"""Whole ancestors: adjacency precision, recall and F1, pieces per ancestor and time, with and without
'run --complete', on simulations of 20 species x 500 genes whose root is one linear chromosome, the
rate set from the tree so that the longest leaf-to-leaf path carries 1x, 2x, 3x and 4x the gene
count in events. Writes a Markdown table and an SVG plot.

Usage: bench/complete_study.py --binary build/ancestral [--replicates 5] [--jobs 2] [--out docs]
       [--indel-genes 500] [--indel-multiples 1,2,3,4]
"""
import argparse
import json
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
    genes = (float(total["gene_precision"]), float(total["gene_recall"]))

    def figures(made, shared, pieces):
        p = shared / made if made else 1.0
        r = shared / true if true else 1.0
        return (p, r, 2 * p * r / (p + r) if p + r else 0.0, pieces / ancestors) + genes

    # Each added joint joined two linear pieces (the species are linear), so one piece fewer.
    return (figures(made - added, shared - right, pieces + added), figures(made, shared, pieces),
            int(total["chr_true"]) / ancestors)


def run(binary, folder, flags):
    """One run with the completion: (figures without it, figures with it, seconds, completion seconds)."""
    support = os.path.join(folder, "support.tsv")
    start = time.monotonic()
    done = subprocess.run([binary, "run", "-C", folder, "-t", "1", "--complete", "--support", support] + flags,
                          check=True, capture_output=True, text=True)
    elapsed = time.monotonic() - start
    completion = float(re.search(r"added in ([0-9.]+) s", done.stderr).group(1))
    search, complete, truth = score(binary, folder, support)
    return search, complete, elapsed, completion, truth


def one(binary, genes, multiple, shape, seed):
    with tempfile.TemporaryDirectory() as folder:
        simulate(binary, folder, genes, multiple, shape, seed)
        search, complete, elapsed, completion, truth = run(binary, folder, [])
        results = {"search": search + (elapsed - completion,), "--complete": complete + (elapsed,),
                   "truth": (truth,)}
        if SHAPES[shape][2] > 0:  # genes are gained: the gene option too
            _, gains, elapsed, _, _ = run(binary, folder, ["--gains", "once"])
            results["--complete --gains once"] = gains + (elapsed,)
    return (shape, multiple, seed), results


def plot(table, variants, labels, path):
    """Two panels, adjacency F1 and precision against the events per gene, one line per variant and shape."""
    panel, height, left, bottom, top, gap, legend = 300, 340, 60, 50, 24, 70, 360
    width = left + 2 * panel + gap + legend
    colours = ["#1f77b4", "#d62728", "#2ca02c", "#9467bd"]
    lo = 0.4
    y = lambda f: top + (1 - (f - lo) / (1 - lo)) * (height - top - bottom)
    svg = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" font-family="sans-serif" '
           f'font-size="12"><rect width="100%" height="100%" fill="white"/>']
    for p, (title, index) in enumerate([("adjacency F1", 2), ("adjacency precision", 0)]):
        x0 = left + p * (panel + gap)
        x = lambda m: x0 + (m - 1) / 3 * panel
        for f in [0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0]:
            svg.append(f'<line x1="{x0}" x2="{x0 + panel}" y1="{y(f):.1f}" y2="{y(f):.1f}" stroke="#ddd"/>')
            svg.append(f'<text x="{x0 - 6}" y="{y(f) + 4:.1f}" text-anchor="end">{f:.1f}</text>')
        for m in [1, 2, 3, 4]:
            svg.append(f'<text x="{x(m):.1f}" y="{height - bottom + 18}" text-anchor="middle">{m}x</text>')
        svg.append(f'<text x="{x0 + panel / 2:.1f}" y="{top - 8}" text-anchor="middle" font-weight="bold">'
                   f'{title}, all ancestors</text>')
        svg.append(f'<text x="{x0 + panel / 2:.1f}" y="{height - 12}" text-anchor="middle">events on the longest '
                   f'leaf-to-leaf path, per gene</text>')
        k = 0
        for shape in SHAPES:
            for name in variants:
                points = [(m, statistics.mean(r[name][index] for r in table[(shape, m)])) for m in [1, 2, 3, 4]
                          if (shape, m) in table and name in table[(shape, m)][0]]
                if not points:
                    continue
                colour = colours[variants.index(name) % len(colours)]
                dash = ' stroke-dasharray="5,3"' if shape != "rearrangements" else ""
                marker = "rect" if shape != "rearrangements" else "circle"
                svg.append(f'<polyline fill="none" stroke="{colour}" stroke-width="2"{dash} points="' +
                           " ".join(f"{x(m):.1f},{y(f):.1f}" for m, f in points) + '"/>')
                for m, f in points:
                    svg.append(f'<rect x="{x(m) - 4:.1f}" y="{y(f) - 4:.1f}" width="8" height="8" fill="{colour}"/>'
                               if marker == "rect" else f'<circle cx="{x(m):.1f}" cy="{y(f):.1f}" r="3.5" '
                               f'fill="{colour}"/>')
                if p == 0:
                    lx, ly = left + 2 * panel + gap + 10, top + 18 * k + 10
                    svg.append(f'<line x1="{lx}" x2="{lx + 20}" y1="{ly}" y2="{ly}" stroke="{colour}" '
                               f'stroke-width="2"{dash}/>')
                    svg.append(f'<rect x="{lx + 6}" y="{ly - 4}" width="8" height="8" fill="{colour}"/>' if marker ==
                               "rect" else f'<circle cx="{lx + 10}" cy="{ly}" r="3.5" fill="{colour}"/>')
                    svg.append(f'<text x="{lx + 26}" y="{ly + 4}">{name}, {labels[shape]}</text>')
                k += 1
    svg.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(svg) + "\n")


def genes_of(shape, args):
    return args.indel_genes if SHAPES[shape][2] > 0 else args.genes


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--genes", type=int, default=500)
    parser.add_argument("--indel-genes", type=int, default=500,
                        help="genes of the shape with insertions and deletions (its runs are much longer)")
    parser.add_argument("--replicates", type=int, default=5)
    parser.add_argument("--multiples", default="1,2,3,4")
    parser.add_argument("--indel-multiples", default="1,2,3,4", help="multiples for the shape with indels")
    parser.add_argument("--shapes", default=",".join(SHAPES))
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--out", default="docs")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    multiples = [int(m) for m in args.multiples.split(",")]
    indel_multiples = [int(m) for m in args.indel_multiples.split(",")]
    jobs = [(shape, m, 100 + r) for shape in args.shapes.split(",")
            for m in (indel_multiples if SHAPES[shape][2] > 0 else multiples) for r in range(1, args.replicates + 1)]
    table = {}
    with concurrent.futures.ProcessPoolExecutor(args.jobs) as pool:
        futures = [pool.submit(one, binary, genes_of(shape, args), m, shape, seed) for shape, m, seed in jobs]
        for future in concurrent.futures.as_completed(futures):
            (shape, m, seed), results = future.result()
            table.setdefault((shape, m), []).append(results)
            print(shape, m, seed, {k: tuple(round(v, 3) for v in r) for k, r in results.items()}, file=sys.stderr,
                  flush=True)
    names = ["search", "--complete", "--complete --gains once"]
    lines = [f"Figures over all ancestors, 20 species, {args.replicates} replicates per point (seeds 101 and "
             "on): mean of each; F1 also (min-max). Each cell: search / --complete / --complete --gains once "
             "(the last only where genes are gained). Pieces: chromosomes per ancestor.", "",
             "| events per gene | shape | genes | adjacency F1 | precision | recall | pieces (truth) | "
             "gene precision | gene recall | time on one thread |",
             "|---|---|---|---|---|---|---|---|---|---|"]
    for shape in args.shapes.split(","):
        for m in sorted(set(multiples) | set(indel_multiples)):
            rows = table.get((shape, m))
            if not rows:
                continue
            present = [n for n in names if n in rows[0]]
            truth = statistics.mean(r["truth"][0] for r in rows)
            col = lambda name, i: [r[name][i] for r in rows]
            mean = lambda name, i, fmt: fmt.format(statistics.mean(col(name, i)))
            cells = lambda i, fmt: " / ".join(mean(n, i, fmt) for n in present)
            f1 = " / ".join(f"{mean(n, 2, '{:.3f}')} ({min(col(n, 2)):.3f}-{max(col(n, 2)):.3f})" for n in present)
            lines.append(f"| {m}x | {shape} | {genes_of(shape, args)} | {f1} | {cells(0, '{:.3f}')} | "
                         f"{cells(1, '{:.3f}')} | {cells(3, '{:.1f}')} ({truth:.1f}) | "
                         f"{cells(4, '{:.3f}')} | {cells(5, '{:.3f}')} | {cells(6, '{:.0f} s')} |")
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "complete.json"), "w") as f:
        json.dump([[list(key), rows] for key, rows in table.items()], f)
    with open(os.path.join(args.out, "complete.md"), "w") as f:
        f.write("\n".join(lines) + "\n")
    labels = {shape: f"{shape} ({genes_of(shape, args)} genes)" for shape in SHAPES}
    plot(table, names, labels, os.path.join(args.out, "complete.svg"))
    print("\n".join(lines))


if __name__ == "__main__":
    main()
