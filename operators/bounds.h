// Bounds per gene: the lower_bounds and upper_bounds settings, and keeping every gene inside them.
#pragma once

#include <vector>

#include "engine/records.h"

// The engine's bounds part. in_force: whether the run under way has bounds, set by OvBoundsSetup;
// while false nothing here acts. Raw ranges: one entry per gene up to the last gene that differs
// from those after it; later genes share the last entry.
struct OvBoundsState {
  bool in_force = false;
  std::vector<double> raw_low;
  std::vector<double> raw_high;
  // Where the uniform initialisers draw, per entry: the raw ends for a gene bounded on both sides;
  // for one open on a side, its unbounded initialisation range moved inside the bound it has.
  std::vector<double> init_low;
  std::vector<double> init_high;
  // whole_genes: per gene (all genes have an entry then), whether it holds whole numbers only.
  std::vector<char> whole;
};

// Reads lower_bounds and upper_bounds once the run's configuration is applied, and works out for
// every gene the raw values (before scale factors) the datatype holds that read inside its bounds.
// Either list may be given alone; -inf in lower_bounds and inf in upper_bounds leave that side of
// a gene open. With neither set, or every side open, bounds are off. A list that cannot be kept is
// a fatal error naming it.
void OvBoundsSetup();

// The lowest and highest raw values gene may hold: values the datatype holds exactly that read
// within the gene's bounds through get_gene_real. Only while bounds are in force.
double OvBoundLow(int gene);
double OvBoundHigh(int gene);
// The raw range the uniform initialisers draw gene from. Only while bounds are in force.
double OvInitLow(int gene);
double OvInitHigh(int gene);

// Sets every gene of c outside its raw range to the nearer end (a NaN to the low end).
void OvClampToBounds(OvChromosome* c);
// The bounds of the engine in force (defined with the engine record).
inline OvBoundsState& OvBounds();
inline void OvKeepInBounds(OvChromosome* c) {
  if (OvBounds().in_force) OvClampToBounds(c);
}
// x brought within gene's raw range (a NaN to its low end). Only while bounds are in force.
double OvWithinBounds(int gene, double x);

// Every member of the current pool: a created or loaded pool starts within bounds.
void OvKeepPoolInBounds();

// A whole number drawn uniformly from lo to hi (whole numbers, lo <= hi), in one draw.
double OvRandomWholeBetween(double lo, double hi);

#include "engine/engine.h"
