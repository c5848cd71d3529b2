#!/usr/bin/env python3
"""How long 'ancestral prepare' takes to read annotations of realistic size.

Writes --species GFF3 files of --lines lines each (per gene: a gene, an mRNA, an exon and a CDS
line, on 20 seqids, with comments and a FASTA section at the end), an orthogroup table in which
every gene is in a family (one family in 50 has a second copy in one species), and a tree; then
runs 'ancestral prepare' on them --repeat times and prints the fastest wall time, the peak memory
and the size of the input.

  bench/annotations.py --binary build/ancestral [--species 20] [--lines 100000] [--repeat 3]
"""

import argparse
import os
import shutil
import subprocess
import tempfile
import time


def write_inputs(folder, species, lines, seed):
    genes = lines // 4
    names = [f"sp{s + 1}" for s in range(species)]
    os.makedirs(os.path.join(folder, "gff"))
    for s, name in enumerate(names):
        with open(os.path.join(folder, "gff", name + ".gff3"), "w") as f:
            f.write("##gff-version 3\n# generated for the benchmark\n")
            for g in range(genes):
                seqid = f"chr{g * 20 // genes + 1}"
                start = 1000 * (g + 1) + (g * 7919 + s * 104729 + seed) % 500
                strand = "-" if (g * 31 + s) % 3 == 0 else "+"
                gid = f"gene:{name}_{g}.1"
                f.write(f"{seqid}\tbench\tgene\t{start}\t{start + 800}\t.\t{strand}\t.\tID={gid};Name=G{g}\n")
                f.write(f"{seqid}\tbench\tmRNA\t{start}\t{start + 800}\t.\t{strand}\t.\tID=rna:{name}_{g};Parent={gid}\n")
                f.write(f"{seqid}\tbench\texon\t{start}\t{start + 800}\t.\t{strand}\t.\tParent=rna:{name}_{g}\n")
                f.write(f"{seqid}\tbench\tCDS\t{start + 10}\t{start + 790}\t.\t{strand}\t0\tParent=rna:{name}_{g}\n")
            f.write("##FASTA\n>chr1\nACGT\n")
    with open(os.path.join(folder, "Orthogroups.tsv"), "w") as f:
        f.write("Orthogroup\t" + "\t".join(names) + "\n")
        for g in range(genes):
            cells = []
            for s, name in enumerate(names):
                cell = f"{name}_{g}"
                if g % 50 == 0 and s == g // 50 % species:
                    cell += f", {name}_{(g + 1) % genes}"
                cells.append(cell)
            f.write(f"OG{g:07d}\t" + "\t".join(cells) + "\n")
    # A caterpillar tree over the species.
    tree = names[0]
    for name in names[1:]:
        tree = f"({tree},{name})"
    with open(os.path.join(folder, "species.nwk"), "w") as f:
        f.write(tree + ";\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", required=True, help="the ancestral program to measure")
    parser.add_argument("--species", type=int, default=20, help="GFF3 files")
    parser.add_argument("--lines", type=int, default=100000, help="lines per GFF3 file")
    parser.add_argument("--repeat", type=int, default=3, help="runs; the fastest is shown")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="ancestral-annotations-")
    try:
        write_inputs(folder, args.species, args.lines, args.seed)
        size = sum(os.path.getsize(os.path.join(folder, "gff", n)) for n in os.listdir(os.path.join(folder, "gff")))
        best = None
        peak = 0
        for _ in range(args.repeat):
            log = os.path.join(folder, "time.log")
            started = time.monotonic()
            subprocess.run(["/usr/bin/time", "-f", "%M", "-o", log, args.binary, "prepare", "--tree",
                            os.path.join(folder, "species.nwk"), "--gff", os.path.join(folder, "gff"),
                            "--orthology", os.path.join(folder, "Orthogroups.tsv"), "-o",
                            os.path.join(folder, "out"), "--force"],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            elapsed = time.monotonic() - started
            best = elapsed if best is None else min(best, elapsed)
            with open(log) as f:
                peak = max(peak, int(f.read().split()[-1]))
        print(f"{args.species} GFF3 files x {args.lines} lines ({size / 1e6:.0f} MB): "
              f"prepare {best:.2f} s (fastest of {args.repeat}), peak {peak / 1024:.0f} MB")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
