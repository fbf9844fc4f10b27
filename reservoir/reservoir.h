// The built-in single-reservoir fitness model "singres": inputs, working arrays and slot functions.
#pragma once

#include "engine/records.h"

// How a chromosome carries its release targets; fixed for a run when it starts.
enum ReservoirFamily { RESERVOIR_BITWISE = 0, RESERVOIR_REAL = 1, RESERVOIR_INTEGER = 2 };

// Everything one run of the model reads and writes. The two series point into the caller's arrays.
struct ReservoirModel {
  const double* inflow;         // month_count values, column-major order of P1
  const double* evaporation;    // month_count values, column-major order of P2
  int month_count;              // T
  double capacity;              // K
  double initial_storage;       // S0
  double final_storage_target;  // X
  double release_min;           // A
  double release_max;           // B
  int decision_mode;            // 1, 2 or 3
  double penalty_weight;        // P; 0 selects borrowing mode
  int decision_count;           // R, targets per chromosome
  int family;                   // a ReservoirFamily
  double* release;              // month_count each
  double* target;
  double* storage;
  double* spill;
  double* borrowable;
};

extern ReservoirModel reservoir_model;

// The five messages the model raises; each ends the host call.
extern const char* const RESERVOIR_MSG_INPUT_COUNT;
extern const char* const RESERVOIR_MSG_REAL_VALUES;
extern const char* const RESERVOIR_MSG_SAME_SIZE;
extern const char* const RESERVOIR_MSG_BIT_COUNT;
extern const char* const RESERVOIR_MSG_GENE_COUNT;

// Slot functions installed by the gateway when the fitness argument is "singres".
int ReservoirStartRun();
int ReservoirFitness(OvChromosome* c, double* fitness);
int ReservoirEndRun();

// The model itself; these need no host and work on reservoir_model.
double ReservoirDecode(OvChromosome* c, int i);
void ReservoirSimulate();
double ReservoirBorrow(int k, double x);
// Turns target[0 .. R-1] into firm releases after ReservoirSimulate and returns the fitness.
double ReservoirScore();

// Applies the clamping rules to raw scalar inputs and sets decision_count from the mode;
// rows is the row count of the inflow matrix.
void ReservoirSetScalars(double capacity, double initial_storage, double final_storage_target,
                         double release_min, double release_max, double decision_mode,
                         double penalty_weight, int rows);

// Maps a datatype family word to a ReservoirFamily; null or unknown words count as integer.
int ReservoirFamilyOf(const char* family_word);
