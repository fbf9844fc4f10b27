// Parent selection: roulette, integral, uniform and tournament.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/records.h"

// The engine's selection part.
struct OvSelectionState {
  int pair_odd_child = 1;
  int selection_remaining = 0;
  int selection_cursor = 0;
  // Running sums of normalised fitness in member order, so that a roulette draw is a binary
  // search (see operators/selection.cpp); valid for one pool and one preparation.
  std::vector<double> cumulative;
  const OvPool* cumulative_pool = nullptr;
  int cumulative_size = 0;
  // A guide to the running sums: guide[j] is the first member whose sum exceeds j / buckets.
  std::vector<int> guide;
  int guide_buckets = 0;
  // A Fenwick tree over selection_count, for draws without replacement.
  std::vector<int64_t> count_tree;
  const OvPool* count_tree_pool = nullptr;
  int count_tree_size = 0;
  int count_tree_top = 0;  // highest power of two not above the size
  // Set once a run has been told that its selection leaves members out, or chooses them all alike.
  int unchoosable_warned = 0;
  int random_search_warned = 0;
};

int OvSelectRoulette(OvAugmentedChromosome** out);
int OvSelectIntegral(OvAugmentedChromosome** out);
int OvSelectUniform(OvAugmentedChromosome** out);
int OvSelectTournament(OvAugmentedChromosome** out);

// Called when a run starts: its selection may warn again that it leaves members out.
void OvSelectionRunStart();

// Drops what a preparation derived from the members' shares and counts; code that rewrites
// normalised_fitness or selection_count between a preparation and its draws calls it
// (normalisation does).
void OvSelectionInvalidate();
