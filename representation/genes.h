// Bits per gene of the datatype in force, and the genes a chromosome holds.
#pragma once

#include "engine/records.h"

// The engine's representation part. gene_size is set by the datatype in force. Per-gene scale
// factors: both null when no ScaleFactors section was read, else scale_count entries each; genes
// at or beyond scale_count are read and written unscaled. The arrays belong to the datatype
// accessors, which free them with delete[].
struct OvRepresentationState {
  int gene_size = 1;
  double* scale_factor = nullptr;
  double* scale_offset = nullptr;
  int scale_count = 0;
  OvRepresentationState() = default;
  // Copies hold scale arrays of their own, so that a snapshot survives the arrays being replaced.
  OvRepresentationState(const OvRepresentationState& other) { *this = other; }
  OvRepresentationState& operator=(const OvRepresentationState& other);
  ~OvRepresentationState() {
    delete[] scale_factor;
    delete[] scale_offset;
  }
};

int OvGeneCount(const OvChromosome* c);
