// Bits per gene of the datatype in force, and the genes a chromosome holds.
#include "representation/genes.h"

#include <algorithm>

#include "engine/allocation.h"
#include "engine/engine.h"


// Gene counts are whole genes only, so 10 bits at gene size 4 give 2, and copied representation
// states get scale arrays of their own.
int OvGeneCount(const OvChromosome* c) { return ov_engine->representation.gene_size > 0 ? c->length / ov_engine->representation.gene_size : 0; }

// Null stays null, which marks unscaled genes; a negative count is taken as 0.
static double* OvCopyScaleArray(const double* array, int count) {
  if (array == nullptr) return nullptr;
  double* copy = OvNewArray<double>(static_cast<size_t>(count > 0 ? count : 0), "Memory allocation failed copying the scale factors");
  std::copy(array, array + (count > 0 ? count : 0), copy);
  return copy;
}

OvRepresentationState& OvRepresentationState::operator=(const OvRepresentationState& other) {
  if (this == &other) return *this;
  // Both copies exist before the old arrays are freed, so an allocation that exits by exception
  // leaves the held pointers valid.
  double* factors = OvCopyScaleArray(other.scale_factor, other.scale_count);
  double* offsets = OvCopyScaleArray(other.scale_offset, other.scale_count);
  delete[] scale_factor;
  delete[] scale_offset;
  gene_size = other.gene_size;
  scale_factor = factors;
  scale_offset = offsets;
  scale_count = other.scale_count;
  return *this;
}
