#!/usr/bin/env python3
"""How the run's time and memory grow with the genes and the species.

Simulates one input per size (by default one circular chromosome per species, 2 rearrangements
per unit of branch length, a fixed seed; see --shape for the others), runs it with 1 and 2 threads (and, given an MPI build, with two
processes of one thread), and writes a Markdown table: wall time, peak memory (of the largest
process), settings searched and skipped, and whether every run of a size wrote the same "output".
Then it fits the growth exponent of time and memory in the genes (at the first species count) and
in the species (at --species-genes genes), by least squares on the logarithms, from the runs of
the first column that finished.

  bench/scaling.py --binary build/ancestral [--mpi-binary build-mpi/ancestral]
                   [--genes 100,200,400,800,1600] [--species 20,50,100,200] [--species-genes 200]
                   [--threads 1,2] [--timeout SECONDS] [--shape circular|x|indel|genome] [--out FILE]

Shapes: "circular" as above; "x" one linear chromosome per species with many rearrangements and
losses, like a set of mammalian X chromosomes (at 900 genes: --rate 30 --loss-rate 5
--run-length 10, inversions and transpositions only); "indel" one linear chromosome, 80%
inversions and 20% losses and gains of 5 genes, about one event per gene along the longest path
(at 5000 genes: --rate 400 --loss-rate 50 --gain-rate 50); "genome" 22 linear chromosomes, like a
whole mammalian genome in synteny blocks, with inversions, translocations, fissions and fusions
and a few losses and gains of 3 genes (at 16000 genes: --rate 300 --loss-rate 20 --gain-rate 20).
The rates of "x", "indel" and "genome" grow with the genes, so every size has the same events per
gene.

A run still going after --timeout seconds is stopped and shown as "> N s"; it is left out of the
fits, and so are all larger sizes along that axis for that column.
"""

import argparse
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time


def shape_options(shape, genes):
    if shape == "circular":
        return ["--chromosomes", "0,1", "--rate", "2"]
    if shape == "genome":
        return ["--chromosomes", "22,0", "--inversion", "0.6", "--transposition", "0.05", "--fission", "0.1",
                "--fusion", "0.1", "--translocation", "0.15", "--circularity", "0",
                "--rate", f"{300 * genes / 16000:g}", "--loss-rate", f"{20 * genes / 16000:g}",
                "--gain-rate", f"{20 * genes / 16000:g}", "--run-length", "3"]
    fixed = ["--chromosomes", "1,0", "--fission", "0", "--fusion", "0", "--translocation", "0",
             "--circularity", "0"]
    if shape == "x":
        return fixed + ["--rate", f"{30 * genes / 900:g}", "--loss-rate", f"{5 * genes / 900:g}",
                        "--run-length", "10"]
    return fixed + ["--inversion", "0.8", "--transposition", "0", "--rate", f"{400 * genes / 5000:g}",
                    "--loss-rate", f"{50 * genes / 5000:g}", "--gain-rate", f"{50 * genes / 5000:g}",
                    "--run-length", "5"]


def simulate(binary, folder, species, genes, seed, shape):
    subprocess.run(
        [binary, "simulate", "-o", folder, "--species", str(species), "--genes", str(genes),
         "--seed", str(seed)] + shape_options(shape, genes),
        check=True, stdout=subprocess.DEVNULL)


def timed_run(command, folder, timeout):
    """Wall seconds, the largest peak resident kilobytes of one process, and the summary line.
    `command` may hold one "{time}" item: each process of the run is started under /usr/bin/time
    there."""
    log = os.path.join(folder, "time.log")
    timer = ["/usr/bin/time", "-f", "%M", "-a", "-o", log]
    expanded = []
    for item in command:
        expanded += timer if item == "{time}" else [item]
    start = time.monotonic()
    try:
        done = subprocess.run(expanded, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    seconds = time.monotonic() - start
    if done.returncode != 0:
        sys.exit(f"error: {' '.join(expanded)} in {folder} failed:\n{done.stderr}")
    with open(log) as f:
        peak_kb = max(int(v) for v in f.read().split())
    os.remove(log)
    summary = ""
    for line in done.stderr.replace("\r", "\n").splitlines():
        if "settings searched" in line:
            summary = line.split("\x1b[K")[-1]
    return seconds, peak_kb, summary


def settings_counts(summary):
    m = re.search(r"(\d+) distinct settings searched \((\d+) repeats\)", summary)
    return (int(m.group(1)), int(m.group(2))) if m else (None, None)


def fit_exponent(points):
    """Slope of log(y) on log(x) by least squares; None with fewer than two points."""
    points = [(x, y) for x, y in points if y and y > 0]
    if len(points) < 2:
        return None
    lx = [math.log(x) for x, _ in points]
    ly = [math.log(y) for _, y in points]
    mx, my = sum(lx) / len(lx), sum(ly) / len(ly)
    sxx = sum((a - mx) ** 2 for a in lx)
    return sum((a - mx) * (b - my) for a, b in zip(lx, ly)) / sxx if sxx > 0 else None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", required=True, help="the ancestral program to measure")
    parser.add_argument("--mpi-binary", help="a build with -DANCESTRAL_MPI=ON: adds mpirun -np 2 runs")
    parser.add_argument("--genes", default="100,200,400,800,1600", help="genes of the gene series")
    parser.add_argument("--species", default="20,50,100,200",
                        help="species of the species series; the first is also the gene series'")
    parser.add_argument("--species-genes", type=int, default=200, help="genes of the species series")
    parser.add_argument("--threads", default="1,2", help="thread counts, one column each")
    parser.add_argument("--timeout", type=float, default=None, help="seconds before a run is stopped")
    parser.add_argument("--seed", type=int, default=1, help="seed of the simulations")
    parser.add_argument("--shape", choices=["circular", "x", "indel", "genome"], default="circular",
                        help="the genomes simulated (see above)")
    parser.add_argument("--out", help="also write the table here")
    args = parser.parse_args()

    binary = os.path.abspath(args.binary)
    genes = [int(v) for v in args.genes.split(",")]
    species = [int(v) for v in args.species.split(",")]
    threads = [int(v) for v in args.threads.split(",")]
    columns = [(f"{t} thread{'s' if t > 1 else ''}", ["{time}", binary, "run", "-t", str(t), "--progress"])
               for t in threads]
    if args.mpi_binary:
        mpirun = shutil.which("mpirun") or sys.exit("error: --mpi-binary given but mpirun is not on PATH")
        columns.append(("mpirun -np 2, 1 thread each",
                        [mpirun, "--allow-run-as-root", "--oversubscribe", "-np", "2", "{time}",
                         os.path.abspath(args.mpi_binary), "run", "-t", "1", "--progress"]))

    along_genes = [(species[0], k) for k in genes]
    along_species = [(n, args.species_genes) for n in species]
    sizes = along_genes + [s for s in along_species if s not in along_genes]
    stopped = set()  # (column, axis) pairs where a run timed out: larger sizes are not tried
    results = {}
    work = tempfile.mkdtemp(prefix="ancestral-scaling-")
    try:
        for n, k in sizes:
            folder = os.path.join(work, f"{n}x{k}")
            simulate(binary, folder, n, k, args.seed, args.shape)
            axes = [a for a, members in (("genes", along_genes), ("species", along_species)) if (n, k) in members]
            outputs = set()
            finished = 0
            for name, command in columns:
                if all((name, a) in stopped for a in axes):
                    results[(n, k, name)] = None
                    continue
                measured = timed_run(command, folder, args.timeout)
                results[(n, k, name)] = measured
                if measured is None:
                    stopped.update((name, a) for a in axes)
                    continue
                finished += 1
                with open(os.path.join(folder, "output"), "rb") as f:
                    outputs.add(f.read())
                print(f"{n} species x {k} genes, {name}: {measured[0]:.1f} s, {measured[1] / 1024:.0f} MB",
                      file=sys.stderr, flush=True)
            # Undecided (None) unless at least two runs of the size finished.
            results[(n, k, "same")] = len(outputs) == 1 if finished >= 2 else None
    finally:
        shutil.rmtree(work, ignore_errors=True)

    lines = ["| species | genes | " + " | ".join(f"{name}: time, peak memory" for name, _ in columns) +
             " | settings searched / skipped | same output |",
             "|---|---|" + "---|" * len(columns) + "---|---|"]
    for n, k in sizes:
        cells, counts = [], ""
        for name, _ in columns:
            m = results[(n, k, name)]
            if m is None:
                cells.append(f"> {args.timeout:.0f} s" if args.timeout else "not run")
                continue
            cells.append(f"{m[0]:.1f} s, {m[1] / 1024:.0f} MB")
            searched, skipped = settings_counts(m[2])
            if searched is not None and not counts:
                counts = f"{searched} / {skipped}"
        same = {True: "yes", False: "NO", None: "n/a"}[results[(n, k, "same")]]
        lines.append(f"| {n} | {k} | " + " | ".join(cells) + f" | {counts} | {same} |")

    first = columns[0][0]
    fits = []
    for label, axis, x in (("genes", along_genes, 1), ("species", along_species, 0)):
        measured = [(size[x], results[size + (first,)]) for size in axis]
        t = fit_exponent([(v, m[0]) for v, m in measured if m])
        mem = fit_exponent([(v, m[1]) for v, m in measured if m])
        shown = [f"{v:.2f}" if v is not None else "n/a" for v in (t, mem)]
        fits.append(f"- in the {label} ({first}): time grows as {label}^{shown[0]}, peak memory as {label}^{shown[1]}")
    text = "\n".join(lines) + "\n\nFitted growth exponents (least squares on the logarithms):\n" + "\n".join(fits) + "\n"
    print(text)
    if args.out:
        with open(args.out, "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
