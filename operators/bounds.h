// Bounds per gene: the lower_bounds and upper_bounds settings, and keeping every gene inside them.
#pragma once

#include "engine/records.h"

// Whether the run under way has bounds. Set by OvBoundsSetup; while false nothing here acts.
extern bool ov_bounds_in_force;

// Reads lower_bounds and upper_bounds once the run's configuration is applied, and works out for
// every gene the raw values (before scale factors) the datatype holds that read inside its bounds.
// With neither set, bounds are off. A list that cannot be kept is a fatal error naming it.
void OvBoundsSetup();

// The lowest and highest raw values gene may hold: values the datatype holds exactly that read
// within the gene's bounds through get_gene_real. Only while bounds are in force.
double OvBoundLow(int gene);
double OvBoundHigh(int gene);

// Sets every gene of c outside its raw range to the nearer end (a NaN to the low end).
void OvClampToBounds(OvChromosome* c);
inline void OvKeepInBounds(OvChromosome* c) {
  if (ov_bounds_in_force) OvClampToBounds(c);
}
// x brought within gene's raw range (a NaN to its low end). Only while bounds are in force.
double OvWithinBounds(int gene, double x);

// Every member of the current pool: a created or loaded pool starts within bounds.
void OvKeepPoolInBounds();

// A whole number drawn uniformly from lo to hi (whole numbers, lo <= hi), in one draw.
double OvRandomWholeBetween(double lo, double hi);
