// Crossover: the rate table, cross, the four operators and cut points.
#pragma once

#include "engine/records.h"
#include "params/registry.h"

// The rate table, one cell per option of "crossover" at the last run start; null before the first.
// The engine's crossover part: the rate table, one cell per crossover option.
struct OvCrossoverState {
  int crossover_operator_count = 0;
  double** crossover_rate_cells = nullptr;
  // Rates of options that have no "crossover_rate_" parameter; rebuilt with the table.
  double* crossover_private_cells = nullptr;
  OvCrossoverState() = default;
  OvCrossoverState(const OvCrossoverState&) = delete;
  OvCrossoverState& operator=(const OvCrossoverState&) = delete;
  ~OvCrossoverState() { delete[] crossover_rate_cells; delete[] crossover_private_cells; }
};

int OvCrossoverUniform(OvChromosome* a, OvChromosome* b);
int OvCrossoverOnePoint(OvChromosome* a, OvChromosome* b);
int OvCrossoverTwoPoint(OvChromosome* a, OvChromosome* b);
int OvCrossoverNPoint(OvChromosome* a, OvChromosome* b);

// k exchanges of everything from a cut to the end; none when k <= 0.
int OvExchangeTails(OvChromosome* a, OvChromosome* b, int k);

int OvCross(OvChromosome* a, OvChromosome* b);
// Copies p1 into a and p2 into b and crosses a with b, with the same draws and the same result
// as two copies followed by cross, making a first one-point exchange while copying. Only while
// cross, the rate query, the cut and the gene size are the engine's own (the rate query is not
// asked until an operator of the host's has run).
int OvCrossCopies(OvChromosome* a, OvChromosome* b, const OvChromosome* p1, const OvChromosome* p2);
int OvCrossoverSetup(int initial);
int OvCrossoverRate(double* out);
int OvCrossoverPoint(int bits);

int OvCrossoverChanged(OvParameter* entry);
int OvCrossoverRateChanged(OvParameter* entry);
