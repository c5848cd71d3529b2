// Adjacency and gene-content inference and the consistency repair, for one sweep setting.
#pragma once
#include "inference/two_state.h"
#include "model/constants.h"
#include "model/node_tables.h"

namespace ancestral {

// Writes both cells of every candidate (i, j), -K <= i < j <= K, i, j != 0, of every internal
// node. Candidates that no leaf has share one result, computed once.
void InferAdjacencies(const TreeModel& tree, const RunConstants& constants, double adjacencyPenalty,
                      NodeTables& tables, TwoStateScratch& scratch);

// The same result by running the pass for every candidate: the oracle of the shortcut.
void InferAdjacenciesEveryCandidate(const TreeModel& tree, const RunConstants& constants,
                                    double adjacencyPenalty, NodeTables& tables, TwoStateScratch& scratch);

// Writes the absence flags 1..K of every internal node (slot 0 untouched).
void InferGeneContent(const TreeModel& tree, const RunConstants& constants, double contentPenalty,
                      const NodeTables& tables, StructureStore& structures, TwoStateScratch& scratch);

// Makes the inferred matrices and absence flags consistent: every extremity of an internal
// node keeps at most one adjacency, on present genes; a node gets every gene all its children
// have; slot 0 of every internal node's absence row takes its gene count. Returns the sum of
// those counts.
int RepairStructures(const TreeModel& tree, double adjacencyPenalty, NodeTables& tables,
                     StructureStore& structures);

// The starting structures of one setting, from leaves already set up (SetUpLeavesAndWeights): inference,
// repair, and the internal nodes' partner rows. Returns the total gene count.
int InferStartingStructures(const TreeModel& tree, const RunConstants& constants, const SweepSetting& setting,
                            NodeTables& tables, TwoStateScratch& scratch, StructureStore& structures);

}  // namespace ancestral
