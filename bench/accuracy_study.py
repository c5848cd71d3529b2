#!/usr/bin/env python3
"""Accuracy against known answers: adjacency F1 of the reconstructed ancestors against the number
of rearrangements per branch, with and without gene gains and losses.

    bench/accuracy_study.py [--binary build/ancestral] [--replicates 10] [--jobs 2] [--out docs]

For every rate R (1, 2, 4, 8, 16 rearrangements per unit of branch length; branches average 1),
with and without losses and gains (0.5 events per unit each, runs of mean 2 genes), and every
replicate seed: 'ancestral simulate' (10 species, 50 genes, one linear chromosome), 'ancestral run --exact',
'ancestral score'. Prints a Markdown table of the mean and range of the F1 over all ancestors and
of the root's, and writes it with a plot to OUT/accuracy.md and OUT/accuracy.svg.
"""
import argparse
import concurrent.futures
import os
import subprocess
import tempfile

RATES = [1, 2, 4, 8, 16]
INDELS = [("without gains and losses", 0.0), ("with gains and losses", 0.5)]


def one_run(binary, rate, indel, seed):
    with tempfile.TemporaryDirectory(prefix="ancestral-accuracy-") as work:
        subprocess.run([binary, "simulate", "-o", work, "--species", "10", "--genes", "50", "--rate", str(rate),
                        "--loss-rate", str(indel), "--gain-rate", str(indel), "--seed", str(seed)], check=True)
        subprocess.run([binary, "run", "-C", work, "-q", "-t", "1", "--exact"], check=True)
        table = subprocess.run([binary, "score", "-C", work, "--truth", os.path.join(work, "truth.grimm"), "--tsv"],
                               check=True, capture_output=True, text=True).stdout
    rows = {line.split("\t")[0]: line.split("\t") for line in table.splitlines()[1:]}
    return float(rows["all"][3]), float(rows["anc1"][3])


def summary(values):
    return sum(values) / len(values), min(values), max(values)


def plot(results, path):
    width, height, left, right, top, bottom = 560, 340, 60, 190, 30, 50
    def x(rate):
        return left + (width - left - right) * RATES.index(rate) / (len(RATES) - 1)
    def y(f1):
        return top + (height - top - bottom) * (1.0 - f1)
    colours = {("all", 0.0): "#1f5fa8", ("root", 0.0): "#6fa8dc", ("all", 0.5): "#b3411f", ("root", 0.5): "#e69a74"}
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" font-family="sans-serif">',
           '<rect width="100%" height="100%" fill="white"/>']
    for tick in [0.0, 0.2, 0.4, 0.6, 0.8, 1.0]:
        out.append(f'<line x1="{left}" y1="{y(tick):.1f}" x2="{width - right}" y2="{y(tick):.1f}" stroke="#ddd"/>')
        out.append(f'<text x="{left - 8}" y="{y(tick) + 4:.1f}" font-size="11" text-anchor="end">{tick:.1f}</text>')
    for rate in RATES:
        out.append(f'<text x="{x(rate):.1f}" y="{height - bottom + 18}" font-size="11" text-anchor="middle">{rate}</text>')
    out.append(f'<text x="{(left + width - right) / 2:.1f}" y="{height - 12}" font-size="12" text-anchor="middle">'
               'rearrangements per branch</text>')
    out.append(f'<text x="16" y="{(top + height - bottom) / 2:.1f}" font-size="12" text-anchor="middle" '
               f'transform="rotate(-90 16 {(top + height - bottom) / 2:.1f})">adjacency F1</text>')
    legend = top
    for (scope, indel), colour in colours.items():
        points = [(x(rate), results[(scope, indel, rate)]) for rate in RATES]
        shift = (-3 if scope == "all" else 3) + (-1.5 if indel == 0.0 else 1.5)
        for px, (mean, low, high) in points:
            out.append(f'<line x1="{px + shift:.1f}" y1="{y(low):.1f}" x2="{px + shift:.1f}" y2="{y(high):.1f}" '
                       f'stroke="{colour}" stroke-width="1.5"/>')
        path_text = " ".join(f"{px + shift:.1f},{y(mean):.1f}" for px, (mean, _, _) in points)
        dash = "" if scope == "all" else ' stroke-dasharray="5,3"'
        out.append(f'<polyline points="{path_text}" fill="none" stroke="{colour}" stroke-width="2"{dash}/>')
        for px, (mean, _, _) in points:
            out.append(f'<circle cx="{px + shift:.1f}" cy="{y(mean):.1f}" r="3" fill="{colour}"/>')
        label = ("all ancestors" if scope == "all" else "root") + (", no indels" if indel == 0.0 else ", indels")
        out.append(f'<line x1="{width - right + 14}" y1="{legend + 6}" x2="{width - right + 40}" y2="{legend + 6}" '
                   f'stroke="{colour}" stroke-width="2"{dash}/>')
        out.append(f'<text x="{width - right + 46}" y="{legend + 10}" font-size="11">{label}</text>')
        legend += 20
    out.append(f'<text x="{width - right + 14}" y="{legend + 14}" font-size="10" fill="#555">mean; bars: range</text>')
    out.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", default="build/ancestral")
    parser.add_argument("--replicates", type=int, default=10)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--out", default="docs")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    jobs = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for _, indel in INDELS:
            for rate in RATES:
                for seed in range(1, args.replicates + 1):
                    jobs[(indel, rate, seed)] = pool.submit(one_run, binary, rate, indel, seed)
    results = {}
    for _, indel in INDELS:
        for rate in RATES:
            scores = [jobs[(indel, rate, seed)].result() for seed in range(1, args.replicates + 1)]
            results[("all", indel, rate)] = summary([s[0] for s in scores])
            results[("root", indel, rate)] = summary([s[1] for s in scores])
    lines = [f"Adjacency F1, 10 species x 50 genes, {args.replicates} replicates per point: mean (min-max).", "",
             "| rearrangements per branch | all ancestors, no indels | root, no indels "
             "| all ancestors, indels | root, indels |", "|---|---|---|---|---|"]
    for rate in RATES:
        cells = [f"{m:.3f} ({lo:.2f}-{hi:.2f})" for m, lo, hi in
                 (results[(scope, indel, rate)] for indel in (0.0, 0.5) for scope in ("all", "root"))]
        lines.append(f"| {rate} | " + " | ".join(cells) + " |")
    text = "\n".join(lines) + "\n"
    print(text)
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "accuracy.md"), "w") as f:
        f.write(text)
    plot(results, os.path.join(args.out, "accuracy.svg"))


if __name__ == "__main__":
    main()
