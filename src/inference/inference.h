// Adjacency and gene-content inference and the consistency repair, for one sweep setting.
#pragma once
#include "inference/two_state.h"
#include "model/node_tables.h"
#include "run/constants.h"

namespace ancestral {

// Writes both cells of every candidate (i, j), -K <= i < j <= K, i, j != 0, of every internal
// node. Candidates that no leaf has share one result, computed once.
void InferAdjacencies(const TreeModel& tree, const RunConstants& constants, double adjacencyPenalty,
                      NodeTables& tables, TwoStateScratch& scratch);

// The same result by running the pass for every candidate: the oracle of the shortcut.
void InferAdjacenciesEveryCandidate(const TreeModel& tree, const RunConstants& constants,
                                    double adjacencyPenalty, NodeTables& tables, TwoStateScratch& scratch);

// Writes the GeneAbsence flags 1..K of every internal node (slot 0 untouched).
void InferGeneContent(const TreeModel& tree, const RunConstants& constants, double contentPenalty,
                      const NodeTables& tables, StructureStore& structures, TwoStateScratch& scratch);

// Thins every extremity of every internal node to at most one adjacency, on present genes.
void ExtremityRepair(const TreeModel& tree, double adjacencyPenalty, NodeTables& tables,
                     StructureStore& structures);
// Gives a node every gene that all of its children have (one pass, parents first).
void GeneRestore(const TreeModel& tree, StructureStore& structures);
// NodeGeneCount of every internal node into slot 0; returns TotalGeneCount.
int RecountGenes(const TreeModel& tree, StructureStore& structures);
// The three stages in order; returns TotalGeneCount.
int RepairStructures(const TreeModel& tree, double adjacencyPenalty, NodeTables& tables,
                     StructureStore& structures);

}  // namespace ancestral
