#!/usr/bin/env python3
"""Turns a simulated folder into the annotations a user brings: one GFF3 file per species (each
chromosome a seqid, genes of 500 to 30,000 base pairs with gaps between them, named by a symbol
that most members of a family share), an orthogroup table with OrthoFinder-like family IDs, and a
tree named after the species. 'ancestral prepare --gff' then makes a folder with genes.tsv, for
the pictures and tables that speak in the species' own terms.

  bench/annotate_simulation.py --simulated DIR --out DIR [--seed 1]
  ancestral prepare --tree OUT/species.nwk --gff OUT/gff --orthology OUT/Orthogroups.tsv -o DATA
"""

import argparse
import os
import random
import re


def read_species(folder):
    """Per leaf label, the species' name, from species.tsv."""
    names = {}
    with open(os.path.join(folder, "species.tsv")) as f:
        next(f)
        for line in f:
            fields = line.rstrip("\n").split("\t")
            names[fields[0]] = fields[1]
    return names


def read_chromosomes(folder):
    """Per species block of input.chrom, its chromosomes as (genes, circular)."""
    blocks, current = [], None
    with open(os.path.join(folder, "input.chrom")) as f:
        for line in f:
            line = line.strip()
            if line.startswith("#") or line.startswith("*"):
                current = []
                blocks.append(current)
                continue
            words = line.split()
            if not words:
                continue
            current.append(([w for w in words[:-1]], words[-1] == "C"))
    return blocks


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--simulated", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    names = read_species(args.simulated)
    labels = sorted(names, key=int)
    blocks = read_chromosomes(args.simulated)
    os.makedirs(os.path.join(args.out, "gff"), exist_ok=True)

    families = {}  # gene name in input.chrom -> family ID
    members = {}   # family ID -> species -> gene ID
    symbol = {}    # family ID -> the symbol most members carry
    for label, chromosomes in zip(labels, blocks):
        species = names[label]
        with open(os.path.join(args.out, "gff", species + ".gff3"), "w") as f:
            f.write("##gff-version 3\n")
            for c, (genes, circular) in enumerate(chromosomes):
                seqid = f"chr{c + 1}"
                position, rows = 1, []
                for k, signed in enumerate(genes):
                    gene = signed[1:]
                    family = families.setdefault(gene, f"OG{len(families):07d}")
                    symbol.setdefault(family, "SYM" + re.sub(r"\D", "", gene) + ("N" if gene.startswith("n") else ""))
                    position += rng.randint(200, 20000)
                    length = rng.randint(500, 30000)
                    gid = f"{species}_{c + 1}_{k + 1}"
                    members.setdefault(family, {})[species] = gid
                    # One member in ten carries another name, as annotations disagree.
                    name = symbol[family] if rng.random() > 0.1 else symbol[family].lower() + "-like"
                    strand = "-" if signed[0] == "-" else "+"
                    rows.append(f"{seqid}\tsim\tgene\t{position}\t{position + length - 1}\t.\t{strand}\t.\t"
                                f"ID=gene:{gid};Name={name}\n")
                    position += length
                region = f";Is_circular=true" if circular else ""
                f.write(f"##sequence-region {seqid} 1 {position}\n")
                f.write(f"{seqid}\tsim\tregion\t1\t{position}\t.\t+\t.\tID={seqid}{region}\n")
                f.writelines(rows)
    species_names = [names[l] for l in labels]
    with open(os.path.join(args.out, "Orthogroups.tsv"), "w") as f:
        f.write("Orthogroup\t" + "\t".join(species_names) + "\n")
        for family in sorted(members):
            f.write(family + "\t" + "\t".join(f"gene:{members[family][s]}" if s in members[family] else ""
                                                for s in species_names) + "\n")
    with open(os.path.join(args.simulated, "input.tre")) as f:
        tree = f.readline().strip()
    tree = re.sub(r"(?<=[(,])(\d+)(?=[:,)])", lambda m: names[m.group(1)], tree)
    with open(os.path.join(args.out, "species.nwk"), "w") as f:
        f.write(tree + "\n")


if __name__ == "__main__":
    main()
