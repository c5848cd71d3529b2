#!/usr/bin/env python3
"""The size and load time of the page of 'ancestral view' at the sizes users have.

For each size, simulates the data (one linear chromosome per species; the largest with the shape
of whole chromosomes: 80% inversions and insertions/deletions of 5 genes), writes the page of its
true ancestors with bench's view_page (a search at these sizes would take hours; the page depends
on the genomes' sizes, not on how they were found), and loads it three times in headless Chromium
(bench/view_load.mjs): the median time until it is interactive, the slowest zoom step, the file size.

  bench/view_sizes.py --binary build/ancestral --view-page build-bench/bench/view_page
"""

import argparse
import json
import os
import shutil
import subprocess
import tempfile

SIZES = [  # species, genes, extra simulate options
    (13, 307, ["--rate", "30"]),
    (11, 879, ["--rate", "30", "--loss-rate", "5", "--run-length", "10"]),
    (20, 1600, ["--rate", "30"]),
    (12, 5000, ["--inversion", "0.8", "--transposition", "0", "--rate", "400", "--loss-rate", "50",
                "--gain-rate", "50", "--run-length", "5"]),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", required=True, help="the ancestral program")
    parser.add_argument("--view-page", required=True, help="bench's view_page program")
    args = parser.parse_args()
    here = os.path.dirname(os.path.abspath(__file__))
    work = tempfile.mkdtemp(prefix="ancestral-view-sizes-")
    try:
        pages = []
        for species, genes, extra in SIZES:
            folder = os.path.join(work, f"{species}x{genes}")
            subprocess.run([args.binary, "simulate", "-o", folder, "--species", str(species), "--genes", str(genes),
                            "--chromosomes", "1,0", "--fission", "0", "--fusion", "0", "--translocation", "0",
                            "--circularity", "0", "--seed", "1"] + extra, check=True, stdout=subprocess.DEVNULL)
            subprocess.run([args.view_page, folder], check=True)
            pages.append((species, genes, os.path.join(folder, "view.html")))
        loaded = subprocess.run(["node", os.path.join(here, "view_load.mjs")] + [p for _, _, p in pages],
                                check=True, capture_output=True, text=True).stdout.splitlines()
        print("| genomes x genes | file size | interactive | of it, the page's script | zoom step, seen by the driver | of it, drawing the frame |")
        print("|---|---|---|---|---|---|")
        for (species, genes, page), line in zip(pages, loaded):
            figures = json.loads(line)
            print(f"| {species} x {genes} | {os.path.getsize(page) / 1e6:.2f} MB | {figures['interactive_ms']} ms "
                  f"| {figures['script_ms']} ms | {figures['zoom_ms']} ms | {figures['frame_ms']} ms |")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
