// Crossover: the rate table, cross, the four operators and cut points.
#include "operators/crossover.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "engine/actions.h"
#include "engine/plan.h"
#include "engine/allocation.h"
#include "engine/pool.h"
#include "engine/random.h"
#include "params/parameters.h"
#include "report/output.h"
#include "representation/bits.h"
#include "representation/datatypes.h"


// The cell of the operator the crossover choice designates, or null when the table does not
// cover it (an option registered after the last run start).
static double* OvCurrentCrossoverCell() {
  int index = OvParams.crossover.index;
  if (ov_engine->crossover.crossover_rate_cells == nullptr || index < 0 || index >= ov_engine->crossover.crossover_operator_count) return nullptr;
  return ov_engine->crossover.crossover_rate_cells[index];
}

// Exchanges the bits of one byte that the mask selects.
static inline void OvSwapMasked(unsigned char* x, unsigned char* y, unsigned mask) {
  unsigned char t = static_cast<unsigned char>((*x ^ *y) & mask);
  *x ^= t;
  *y ^= t;
}

// Swaps whole bytes from..to - 1 between x and y.
static inline void OvSwapBytes(unsigned char* x, unsigned char* y, size_t from, size_t to) {
  size_t b = from;
  // 32 bytes a step: the compiler turns these copies into wide vector loads and stores.
  for (; b + 32 <= to; b += 32) {
    unsigned char wx[32], wy[32];
    std::memcpy(wx, x + b, 32);
    std::memcpy(wy, y + b, 32);
    std::memcpy(x + b, wy, 32);
    std::memcpy(y + b, wx, 32);
  }
  for (; b + 8 <= to; b += 8) {
    uint64_t wx, wy;
    std::memcpy(&wx, x + b, 8);
    std::memcpy(&wy, y + b, 8);
    std::memcpy(x + b, &wy, 8);
    std::memcpy(y + b, &wx, 8);
  }
  if (b == to) return;
  if (to - from >= 8) {
    // The last few bytes through the eight-byte window that ends with them, under a mask of
    // just those bytes, so that the bytes already swapped are left alone.
    static const unsigned char kMaskBytes[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint64_t mask, wx, wy;
    std::memcpy(&mask, kMaskBytes + (to - b), 8);
    std::memcpy(&wx, x + to - 8, 8);
    std::memcpy(&wy, y + to - 8, 8);
    uint64_t t = (wx ^ wy) & mask;
    wx ^= t;
    wy ^= t;
    std::memcpy(x + to - 8, &wx, 8);
    std::memcpy(y + to - 8, &wy, 8);
    return;
  }
  for (; b < to; ++b) std::swap(x[b], y[b]);
}

// Swaps positions start .. end - 1 (0 <= start) between x and y. Partly covered bytes are
// swapped under a mask of the positions in range, whole bytes by OvSwapBytes.
static void OvSwapBits(unsigned char* x, unsigned char* y, int start, int end) {
  if (start >= end) return;
  const unsigned s = static_cast<unsigned>(start);
  const unsigned e = static_cast<unsigned>(end);
  size_t first = s / 8;
  size_t last = (e - 1) / 8;
  unsigned head = 0xFFu >> (s % 8);
  unsigned tail = (0xFFu << (7 - (e - 1) % 8)) & 0xFFu;
  if (first == last) {
    OvSwapMasked(x + first, y + first, head & tail);
    return;
  }
  size_t whole_begin = first;
  size_t whole_end = last + 1;
  if (s % 8 != 0) {
    OvSwapMasked(x + first, y + first, head);
    ++whole_begin;
  }
  if (e % 8 != 0) {
    OvSwapMasked(x + last, y + last, tail);
    --whole_end;
  }
  OvSwapBytes(x, y, whole_begin, whole_end);
}

static int OvShorterLength(const OvChromosome* a, const OvChromosome* b) {
  return a->length < b->length ? a->length : b->length;
}

int OvCrossoverSetup(int initial) {
  if (initial == 0) return 0;
  OvOption* options = OvParams.crossover.options;
  int count = 0;
  while (options[count].name != nullptr) ++count;

  double** cells = OvNewArray<double*>(static_cast<size_t>(count), "Memory allocation failed in OvCrossoverSetup");
  double* private_cells = OvNewArray<double>(static_cast<size_t>(count), "Memory allocation failure in OvCrossoverSetup");

  std::string name;
  for (int i = 0; i < count; ++i) {
    name = "crossover_rate_";
    name += options[i].name;
    OvParameter* entry = OvFindParameter(name.c_str());
    // A parameter of that name that is not a double cannot serve as a rate cell.
    if (entry != nullptr && entry->type == OV_TYPE_DOUBLE && entry->storage != nullptr) {
      cells[i] = static_cast<double*>(entry->storage);
    } else {
      cells[i] = &private_cells[i];
    }
  }

  // Private cells carry nothing between runs, so the old table goes.
  delete[] ov_engine->crossover.crossover_rate_cells;
  delete[] ov_engine->crossover.crossover_private_cells;
  ov_engine->crossover.crossover_rate_cells = cells;
  ov_engine->crossover.crossover_private_cells = private_cells;
  ov_engine->crossover.crossover_operator_count = count;
  return 0;
}

int OvCrossoverRate(double* out) {
  double* cell = OvCurrentCrossoverCell();
  *out = cell != nullptr ? *cell : 0.0;
  return 0;
}

int OvCrossoverRateChanged(OvParameter*) {
  double* cell = OvCurrentCrossoverCell();
  if (cell != nullptr) *cell = OvParams.crossover_rate;
  return 0;
}

int OvCrossoverChanged(OvParameter*) {
  if (ov_engine->crossover.crossover_rate_cells == nullptr) return 0;
  int chosen = OvParams.crossover.index;
  for (int i = 0; i < ov_engine->crossover.crossover_operator_count; ++i) {
    *ov_engine->crossover.crossover_rate_cells[i] = i == chosen ? OvParams.crossover_rate : 0.0;
  }
  return 0;
}

// From 16 up to this many bytes a child is blended over its whole length, sixteen bytes at a step:
// the same steps whatever the cut, where copies of the cut's lengths mispredict on their sizes.
static const size_t kBlendBytes = 256;

// Byte x of this table is all ones for x below kBlendBytes: the sixteen bytes from
// kBlendBytes + b - first are the mask of the bytes before first in the block at b.
struct OvHeadMasks {
  unsigned char bytes[2 * kBlendBytes];
  constexpr OvHeadMasks() : bytes() {
    for (size_t x = 0; x < kBlendBytes; ++x) bytes[x] = 0xFF;
  }
};
static constexpr OvHeadMasks kHeadMasks{};

// The block at b of d: bytes before first from h, the rest from t (first < kBlendBytes, and b + 16
// at most kBlendBytes).
static inline void OvBlendBlock(unsigned char* d, const unsigned char* h, const unsigned char* t, size_t b,
                                size_t first) {
  const unsigned char* mask = kHeadMasks.bytes + kBlendBytes + b - first;
  for (size_t half = 0; half < 16; half += 8) {
    uint64_t m, hw, tw;
    std::memcpy(&m, mask + half, 8);
    std::memcpy(&hw, h + b + half, 8);
    std::memcpy(&tw, t + b + half, 8);
    const uint64_t dw = tw ^ ((hw ^ tw) & m);
    std::memcpy(d + b + half, &dw, 8);
  }
}

// d gets bytes 0 .. first - 1 from h and first .. bytes - 1 from t (16 <= bytes <= kBlendBytes).
static inline void OvBlendHead(unsigned char* d, const unsigned char* h, const unsigned char* t, size_t bytes,
                               size_t first) {
  size_t b = 0;
  for (; b + 16 <= bytes; b += 16) OvBlendBlock(d, h, t, b, first);
  // The rest through the block that ends with the string, which writes again what it overlaps.
  if (b < bytes) OvBlendBlock(d, h, t, bytes - 16, first);
}

// dest becomes head with positions cut .. shorter - 1 taken from tail (0 <= cut < shorter, and
// shorter no longer than either): what copying head and then exchanging that tail gives.
static void OvCopyCrossed(OvChromosome* dest, const OvChromosome* head, const OvChromosome* tail, int cut,
                          int shorter) {
  dest->length = head->length;
  const size_t bytes = static_cast<size_t>(OvStringBytes(head->length));
  const size_t first = static_cast<unsigned>(cut) / 8;
  const size_t last = static_cast<unsigned>(shorter - 1) / 8;
  const unsigned head_mask = 0xFFu >> (cut % 8);                               // positions from cut on
  const unsigned tail_mask = (0xFFu << (7 - (shorter - 1) % 8)) & 0xFFu;  // positions before shorter
  unsigned char* d = dest->bits;
  const unsigned char* h = head->bits;
  const unsigned char* t = tail->bits;
  if (shorter == head->length && bytes >= 16 && bytes <= kBlendBytes) {
    OvBlendHead(d, h, t, bytes, first);
    if (first == last) {
      unsigned m = head_mask & tail_mask;
      d[first] = static_cast<unsigned char>((h[first] & ~m) | (t[first] & m));
    } else {
      d[first] = static_cast<unsigned char>((h[first] & ~head_mask) | (t[first] & head_mask));
      d[last] = static_cast<unsigned char>((h[last] & ~tail_mask) | (t[last] & tail_mask));
    }
    return;
  }
  std::memcpy(d, h, first);
  if (first == last) {
    unsigned m = head_mask & tail_mask;
    d[first] = static_cast<unsigned char>((h[first] & ~m) | (t[first] & m));
  } else {
    d[first] = static_cast<unsigned char>((h[first] & ~head_mask) | (t[first] & head_mask));
    std::memcpy(d + first + 1, t + first + 1, last - first - 1);
    d[last] = static_cast<unsigned char>((h[last] & ~tail_mask) | (t[last] & tail_mask));
  }
  if (last + 1 < bytes) std::memcpy(d + last + 1, h + last + 1, bytes - last - 1);
}

// The crossover table applied to a and b from entry first on.
static int OvCrossFrom(int first, OvChromosome* a, OvChromosome* b) {
  OvChoice& choice = OvParams.crossover;
  const int saved_index = choice.index;
  const OvPairFn saved_op = OvActions.crossover_op;
  bool touched = false;
  int result = 0;
  for (int i = first; i < ov_engine->crossover.crossover_operator_count; ++i) {
    const OvPairFn op = reinterpret_cast<OvPairFn>(choice.options[i].function);
    double rate = 0.0;
    // The engine's own rate query only reads the operator's cell, so the cell is read here; an
    // operator of the host's may have put a query of its own in the slot since the last one.
    if (OvPlanOwnCrossoverRate()) {
      rate = *ov_engine->crossover.crossover_rate_cells[i];
    } else {
      choice.index = i;
      OvActions.crossover_op = op;
      touched = true;
      OvActions.crossover_rate(&rate);
    }
    // Drawn for every operator, whatever its rate, so that the sequence does not depend on rates.
    if (!(OvRandomUnit() < rate)) continue;
    choice.index = i;
    OvActions.crossover_op = op;
    touched = true;
    result = 1;
    op(a, b);
  }
  if (touched) {
    choice.index = saved_index;
    OvActions.crossover_op = saved_op;
  }
  return result;
}

int OvCross(OvChromosome* a, OvChromosome* b) { return OvCrossFrom(0, a, b); }

// Applies entry i of the table with the choice index and slot set to it, as cross does.
static void OvApplyCrossover(int i, OvChromosome* a, OvChromosome* b) {
  OvChoice& choice = OvParams.crossover;
  const int saved_index = choice.index;
  const OvPairFn saved_op = OvActions.crossover_op;
  const OvPairFn op = reinterpret_cast<OvPairFn>(choice.options[i].function);
  choice.index = i;
  OvActions.crossover_op = op;
  op(a, b);
  choice.index = saved_index;
  OvActions.crossover_op = saved_op;
}

int OvCrossCopies(OvChromosome* a, OvChromosome* b, const OvChromosome* p1, const OvChromosome* p2) {
  const int count = ov_engine->crossover.crossover_operator_count;
  const OvOption* options = OvParams.crossover.options;
  // Up to the first operator applied nothing reads the children, and until an operator of the
  // host's has run nothing can change a rate: the draws read the cells.
  int i = 0;
  while (i < count && !(OvRandomUnit() < *ov_engine->crossover.crossover_rate_cells[i])) ++i;
  if (i == count) {
    OvChromosomeCopy(a, p1);
    OvChromosomeCopy(b, p2);
    return 0;
  }
  bool host_ran = false;
  if (OvPlanIsOnePoint(options[i].function)) {
    // Its one exchange, made while copying, so that each child is written once; a's length would
    // be p1's. The engine's cut reads neither the choice index nor the operator slot.
    const int shorter = OvShorterLength(p1, p2);
    int cut = OvActions.crossover_point(p1->length);
    if (cut < 0) cut = 0;
    if (cut < shorter) {
      OvCopyCrossed(a, p1, p2, cut, shorter);
      OvCopyCrossed(b, p2, p1, cut, shorter);
    } else {
      OvChromosomeCopy(a, p1);  // the cut fell past the end: nothing to exchange
      OvChromosomeCopy(b, p2);
    }
  } else {
    OvChromosomeCopy(a, p1);
    OvChromosomeCopy(b, p2);
    OvApplyCrossover(i, a, b);
    host_ran = !OvPlanOwnCrossover(options[i].function);
  }
  for (++i; i < count; ++i) {
    // The host's code may have changed the table, its rates or the rate query: cross goes on.
    if (host_ran) {
      OvCrossFrom(i, a, b);
      break;
    }
    if (!(OvRandomUnit() < *ov_engine->crossover.crossover_rate_cells[i])) continue;
    OvApplyCrossover(i, a, b);
    host_ran = !OvPlanOwnCrossover(options[i].function);
  }
  return 1;
}

int OvCrossoverPoint(int bits) {
  int g = OvActions.gene_size();
  if (g < 1) g = 1;
  int genes = bits / g;
  // Less than one gene has no boundary; the cut goes to the end, after the usual single draw.
  if (genes < 1) {
    OvRandomBelow(0);
    return bits;
  }
  return g * (OvRandomBelow(genes - 1) + 1);
}

int OvExchangeTails(OvChromosome* a, OvChromosome* b, int k) {
  int shorter = OvShorterLength(a, b);
  for (int e = 0; e < k; ++e) {
    int cut = OvActions.crossover_point(a->length);
    // A cut from a replaced crossover_point slot may lie anywhere; only the chromosome is touched.
    if (cut < 0) cut = 0;
    if (cut < shorter) OvSwapBits(a->bits, b->bits, cut, shorter);
  }
  return 0;
}

int OvCrossoverUniform(OvChromosome* a, OvChromosome* b) {
  int step = OvActions.gene_size();
  // A step below one would never leave the loop.
  if (step < 1) return 0;
  int width = ov_engine->representation.gene_size;
  int shorter = OvShorterLength(a, b);
  for (int p = 0; p < a->length; p += step) {
    if (OvRandomBit() == 1 && p < shorter) {
      int end = width > shorter - p ? shorter : p + width;
      OvSwapBits(a->bits, b->bits, p, end);
    }
  }
  return 0;
}

int OvCrossoverOnePoint(OvChromosome* a, OvChromosome* b) { return OvExchangeTails(a, b, 1); }
int OvCrossoverTwoPoint(OvChromosome* a, OvChromosome* b) { return OvExchangeTails(a, b, 2); }
int OvCrossoverNPoint(OvChromosome* a, OvChromosome* b) { return OvExchangeTails(a, b, OvParams.crossover_points); }
