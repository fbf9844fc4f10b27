// Mutation: the operator table, rate rules, skip distances and the datatype variants.
#include "operators/mutation.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/allocation.h"
#include "engine/random.h"
#include "engine/rounded_math.h"
#include "operators/bounds.h"
#include "engine/plan.h"
#include "params/parameters.h"
#include "report/output.h"
#include "representation/bits.h"
#include "representation/datatypes.h"
#include "representation/genes.h"


// Settings of an option that has no parameter of its own; they carry nothing between runs.
struct OvMutationPrivate {
  double rate;
  double size;
  double decay;
  OvRateFn rule;
  OvChoice record;
};


#if __has_include("operators/skip_logs.inc")
static const double skip_logs[32768] = {
#include "operators/skip_logs.inc"
};
const bool ov_skip_log_table = true;
static inline double OvSkipLogOf(int k) { return skip_logs[k]; }
#else
const bool ov_skip_log_table = false;
static inline double OvSkipLogOf(int k) { return OvLog(k * 0.000030517578125); }
#endif

double OvSkipLog(int k) { return OvSkipLogOf(k); }

// Longest distance ever returned, so that position sums stay inside an int.
static const double kMaxSkip = static_cast<double>(INT_MAX - 1);

// The entry of the operator the mutation choice designates, or -1 when the table does not cover
// it (no run started yet, or an option registered after the last run start).
static int OvMutationEntry() {
  const int asked = ov_engine->mutation.query_entry;
  int index = asked >= 0 ? asked : OvParams.mutation.index;
  if (ov_engine->mutation.mutation_rate_cells == nullptr || index < 0 || index >= ov_engine->mutation.mutation_operator_count) return -1;
  return index;
}

static OvRateFn OvRecordRule(const OvChoice* record) {
  OvFunction rule = OvLoadSlot(record->slot);
  if (rule == nullptr && record->options != nullptr) rule = record->options[record->index].function;
  return rule != nullptr ? reinterpret_cast<OvRateFn>(rule) : OvRatePerChromosome;
}

OvRateFn OvMutationRecordRule(int i) { return OvRecordRule(ov_engine->mutation.mutation_rate_type_records[i]); }

double OvMutationRuleAnswer(OvRateFn rule, int i) {
  ov_engine->mutation.query_entry = i;
  double p = 0.0;
  rule(&p);
  ov_engine->mutation.query_entry = -1;
  return p;
}

static double OvCurrentRate() {
  int i = OvMutationEntry();
  return i >= 0 ? *ov_engine->mutation.mutation_rate_cells[i] : 0.0;
}

static double OvCurrentSize() {
  int i = OvMutationEntry();
  return i >= 0 ? ov_engine->mutation.mutation_current_size[i] : 0.0;
}

// Gene values wrap as their coding does; the sum itself must not overflow.
static int OvWrapAdd(int v, int d) {
  return static_cast<int>(static_cast<uint32_t>(v) + static_cast<uint32_t>(d));
}

static int OvWrapSubtract(int v, int d) {
  return static_cast<int>(static_cast<uint32_t>(v) - static_cast<uint32_t>(d));
}

static double* OvFindDoubleStorage(const std::string& name) {
  OvParameter* entry = OvFindParameter(name.c_str());
  if (entry == nullptr || entry->type != OV_TYPE_DOUBLE || entry->storage == nullptr) return nullptr;
  return static_cast<double*>(entry->storage);
}

static OvChoice* OvFindChoiceStorage(const std::string& name) {
  OvParameter* entry = OvFindParameter(name.c_str());
  if (entry == nullptr || entry->type != OV_TYPE_CHOICE || entry->storage == nullptr) return nullptr;
  return static_cast<OvChoice*>(entry->storage);
}

// Set once a run has been told that an operator's probability is above one.

static void OvBuildMutationTable() {
  ov_engine->mutation.probability_warning_given = false;
  OvOption* options = OvParams.mutation.options;
  int count = 0;
  while (options[count].name != nullptr) ++count;
  int n = count > 0 ? count : 1;

  static const char failure[] = "Memory allocation failed in OvMutationSetup";
  const size_t slots = static_cast<size_t>(n);
  double** rates = OvNewArray<double*>(slots, failure);
  OvChoice** records = OvNewArray<OvChoice*>(slots, failure);
  double** sizes = OvNewArray<double*>(slots, failure);
  double** decays = OvNewArray<double*>(slots, failure);
  int* skips = OvNewArray<int>(slots, failure);
  double* current_sizes = OvNewArray<double>(slots, failure);
  double* inverse_logs = OvNewArray<double>(slots, failure);
  OvMutationPrivate* privates = OvNewArray<OvMutationPrivate>(slots, failure);

  OvOption* rule_options = OvParams.mutation_rate_type.options;
  std::string name;
  for (int i = 0; i < count; ++i) {
    OvMutationPrivate& own = privates[i];
    own.rate = 0.0;
    own.size = 1.0;
    own.decay = 1.0;
    own.rule = reinterpret_cast<OvRateFn>(rule_options[0].function);
    own.record = OvChoice{0, &own.rule, rule_options};

    const char* option = options[i].name;
    double* cell = OvFindDoubleStorage(name.assign("mutation_rate_").append(option));
    rates[i] = cell != nullptr ? cell : &own.rate;
    OvChoice* record = OvFindChoiceStorage(name.assign("mutation_rate_type_").append(option));
    records[i] = record != nullptr ? record : &own.record;
    cell = OvFindDoubleStorage(name.assign("mutation_size_").append(option));
    sizes[i] = cell != nullptr ? cell : &own.size;
    cell = OvFindDoubleStorage(name.assign("mutation_decay_rate_").append(option));
    decays[i] = cell != nullptr ? cell : &own.decay;
  }

  OvMutationTableFree(&ov_engine->mutation);
  ov_engine->mutation.mutation_rate_cells = rates;
  ov_engine->mutation.mutation_rate_type_records = records;
  ov_engine->mutation.mutation_size_cells = sizes;
  ov_engine->mutation.mutation_decay_cells = decays;
  ov_engine->mutation.mutation_skip = skips;
  ov_engine->mutation.mutation_current_size = current_sizes;
  ov_engine->mutation.mutation_inverse_log = inverse_logs;
  ov_engine->mutation.mutation_private = privates;
  ov_engine->mutation.mutation_operator_count = count;
}

// The distance to the next mutated position from draw k (1 to 32767) at a non-zero inverse log.
// Below zero or NaN is taken as zero. Without branches, so that building the table of distances
// becomes vector code.
static inline int OvSkipOfDraw(int k, double inverse_log) {
  double distance = OvSkipLogOf(k) * inverse_log;
  distance = 0.0 < distance ? distance : 0.0;
  distance = distance < kMaxSkip ? distance : kMaxSkip;
  return static_cast<int>(distance) + 1;
}

// The distances as a table go to the first operator that draws them, once its inverse log has
// held for two generations: a rate that changes every generation never pays for the 32767
// entries. A build without the table of logs would take as many calls of log to fill it as a short
// run makes draws, so it goes without.
static void OvConsiderSkipTable() {
  OvMutationState& m = ov_engine->mutation;
  double inverse_log = 0.0;
  for (int i = 0; i < m.mutation_operator_count; ++i) {
    if (m.mutation_inverse_log[i] < 0.0) {
      inverse_log = m.mutation_inverse_log[i];
      break;
    }
  }
  const bool held = ov_skip_log_table && inverse_log < 0.0 && inverse_log == m.skip_last_inverse_log;
  m.skip_last_inverse_log = inverse_log;
  if (!held || (m.skip_table_built && m.skip_table_key == inverse_log)) return;
  m.skip_table_built = false;
  m.skip_table.resize(32768);
  int* skips = m.skip_table.data();
  // Draw 0 is never used: it is drawn again.
  skips[0] = 0;
  for (int k = 1; k < 32768; ++k) skips[k] = OvSkipOfDraw(k, inverse_log);
  m.skip_table_key = inverse_log;
  m.skip_table_built = true;
}

static void OvPrepareGeneration() {
  if (ov_engine->mutation.mutation_rate_cells == nullptr) return;
  OvChoice& choice = OvParams.mutation;
  int saved_index = choice.index;
  OvRateFn saved_rule = OvActions.mutation_rate_type_op;
  int generation = OvParams.first_generation;
  for (int i = 0; i < ov_engine->mutation.mutation_operator_count; ++i) {
    choice.index = i;
    OvActions.mutation_rate_type_op = OvRecordRule(ov_engine->mutation.mutation_rate_type_records[i]);
    double p = 0.0;
    OvActions.mutation_rate_type_op(&p);
    // Zero, negative and NaN probabilities all mean no mutation.
    if (!(p > 0.0)) continue;
    // Above one is taken as one: every position is mutated. A p so small that 1 - p rounds to 1
    // gets an infinite distance instead of a division by zero.
    if (p >= 1.0) {
      if (p > 1.0 && !ov_engine->mutation.probability_warning_given) {
        ov_engine->mutation.probability_warning_given = true;
        OvWarningFormat("Mutation probability %g per position for [%s] is above 1; every position is mutated", p,
                        choice.options[i].name);
      }
      ov_engine->mutation.mutation_inverse_log[i] = 0.0;
    } else {
      double log_keep = OvLog(1.0 - p);
      ov_engine->mutation.mutation_inverse_log[i] = log_keep < 0.0 ? 1.0 / log_keep : -HUGE_VAL;
    }
    ov_engine->mutation.mutation_skip[i] = OvMutationSkip() - 1;
    ov_engine->mutation.mutation_current_size[i] = *ov_engine->mutation.mutation_size_cells[i] * OvPow(*ov_engine->mutation.mutation_decay_cells[i], generation);
  }
  choice.index = saved_index;
  OvActions.mutation_rate_type_op = saved_rule;
  OvConsiderSkipTable();
}

void OvMutationTableFree(OvMutationState* state) {
  delete[] state->mutation_rate_cells;
  delete[] state->mutation_rate_type_records;
  delete[] state->mutation_size_cells;
  delete[] state->mutation_decay_cells;
  delete[] state->mutation_skip;
  delete[] state->mutation_current_size;
  delete[] state->mutation_inverse_log;
  delete[] state->mutation_private;
}

int OvMutationSetup(int initial) {
  ov_engine->mutation.plan_in_use = false;
  if (initial != 0) {
    OvBuildMutationTable();
  } else {
    OvPrepareGeneration();
  }
  return 0;
}

// The geometric distance for an operator of this inverse log, from one unit draw (redrawn while zero).
static inline int OvSkipWith(double inverse_log, uint32_t& state) {
  if (inverse_log == 0.0) return 1;
  int k;
  do {
    k = OvRandomDrawFrom(state);
  } while (k == 0);
  return OvSkipOfDraw(k, inverse_log);
}

static int OvSkipFor(int i) { return OvSkipWith(ov_engine->mutation.mutation_inverse_log[i], OvRandom().state); }

int OvMutationSkip() {
  int i = OvMutationEntry();
  if (i < 0) return 1;
  return OvSkipFor(i);
}

// One flip at position if it lies before n, with the draw of the distance to the next, chosen
// without a branch: whether a chromosome gets a first (or second) flip is as random as the draw,
// and a mispredicted branch there waited for the whole chain of draw, load and add. Without a flip
// byte 0 is written back unchanged and the generator's state stays where it was.
static inline void OvFlipStep(unsigned char* bits, int64_t& position, int64_t n, uint32_t& state, const int* skips) {
  const uint64_t flip = position < n ? ~uint64_t{0} : 0;
  const uint64_t at = static_cast<uint64_t>(position) & flip;
  bits[at >> 3] ^= static_cast<unsigned char>((0x80u >> (at & 7)) & flip);
  uint32_t next = state;
  int k = OvRandomDrawFrom(next);
  if (k == 0 && flip != 0) {
    do {
      k = OvRandomDrawFrom(next);
    } while (k == 0);
  }
  state = static_cast<uint32_t>((next & flip) | (state & ~flip));
  position += static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(skips[k])) & flip);
}

// The bit flip of operator i at its skip distances. Nothing between two flips changes the
// operator's inverse log.
// The generator's state is kept in a register through the flips (a flip is a byte store, which the
// compiler must otherwise assume may change it) and stored back once.
static inline void OvFlipPositions(OvChromosome* c, int i) {
  OvMutationState& mutation = ov_engine->mutation;
  const int64_t n = c->length;
  int64_t position = mutation.mutation_skip[i] > 0 ? mutation.mutation_skip[i] : 0;
  const double inverse_log = mutation.mutation_inverse_log[i];
  if (n > 0 && mutation.skip_table_built && mutation.skip_table_key == inverse_log) {
    const int* skips = mutation.skip_table.data();
    unsigned char* bits = c->bits;
    uint32_t& generator = OvRandom().state;
    uint32_t state = generator;
    OvFlipStep(bits, position, n, state, skips);
    OvFlipStep(bits, position, n, state, skips);
    while (position < n) {
      bits[static_cast<uint64_t>(position) >> 3] ^= static_cast<unsigned char>(0x80u >> (position & 7));
      int k;
      do {
        k = OvRandomDrawFrom(state);
      } while (k == 0);
      position += skips[k];
    }
    generator = state;
  } else if (position < n) {
    unsigned char* bits = c->bits;
    uint32_t& generator = OvRandom().state;
    uint32_t state = generator;
    do {
      // position is from 0 to n - 1 here, so the byte and bit follow without signed division.
      bits[static_cast<uint64_t>(position) >> 3] ^= static_cast<unsigned char>(0x80u >> (position & 7));
      position += OvSkipWith(inverse_log, state);
    } while (position < n);
    generator = state;
  }
  // What is left of the distance carries into the next chromosome.
  mutation.mutation_skip[i] = static_cast<int>(position - n);
}

// Applies operator i, whose probability is known to be above zero, with its slots in force.
static void OvApplyMutation(OvChromosome* c, int i) {
  // The bit flip does nothing beyond the flip, so its positions are flipped here directly.
  if (OvPlanIsBitFlip(OvActions.mutation_op)) {
    OvFlipPositions(c, i);
    return;
  }
  int kind = OvActions.mutation_op(nullptr, 0);
  if (kind == 0 || kind == -1) {
    int64_t n = kind == 0 ? OvGeneCount(c) : c->length;
    int64_t position = ov_engine->mutation.mutation_skip[i] > 0 ? ov_engine->mutation.mutation_skip[i] : 0;
    while (position < n) {
      OvActions.mutation_op(c, static_cast<int>(position));
      position += OvMutationSkip();
    }
    // What is left of the distance carries into the next chromosome.
    ov_engine->mutation.mutation_skip[i] = static_cast<int>(position - n);
    return;
  }
  double q = 1.0;
  OvActions.mutation_rate_type_op(&q);
  double u = OvRandomUnit();
  if (u < q) OvActions.mutation_op(c, 0);
}

void OvMutationPlanUse(bool use) { ov_engine->mutation.plan_in_use = use; }

// Each operator in turn, with its slots set, its rule asked; kept out of line so that a planned
// child does not pay for this path's registers.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
static void OvMutateEach(OvChromosome* c) {
  OvChoice& choice = OvParams.mutation;
  int saved_index = choice.index;
  OvGeneFn saved_op = OvActions.mutation_op;
  OvRateFn saved_rule = OvActions.mutation_rate_type_op;
  bool touched = false;
  for (int i = 0; i < ov_engine->mutation.mutation_operator_count; ++i) {
    OvRateFn rule = OvRecordRule(ov_engine->mutation.mutation_rate_type_records[i]);
    if (OvPlanNeverMutates(rule, *ov_engine->mutation.mutation_rate_cells[i])) continue;
    choice.index = i;
    OvActions.mutation_rate_type_op = rule;
    OvActions.mutation_op = reinterpret_cast<OvGeneFn>(choice.options[i].function);
    touched = true;
    double p = 0.0;
    rule(&p);
    if (p > 0.0) OvApplyMutation(c, i);
  }
  if (touched) {
    choice.index = saved_index;
    OvActions.mutation_op = saved_op;
    OvActions.mutation_rate_type_op = saved_rule;
  }
}

int OvMutate(OvChromosome* c) {
  if (ov_engine->mutation.mutation_rate_cells == nullptr) return 0;
  if (ov_engine->mutation.plan_in_use) {
    // Every planned operator is the bit flip, which reads neither the index nor the slots.
    for (int i : ov_engine->plan.planned_operators) OvFlipPositions(c, i);
    return 0;
  }
  OvMutateEach(c);
  return 0;
}

int OvMutationSize(double* out) {
  *out = OvCurrentSize();
  return 0;
}

// Rate rules.

int OvRatePerChromosome(double* value) {
  double rate = OvCurrentRate();
  *value = *value == 0.0 ? rate * ov_engine->representation.gene_size / OvActions.chromosome_size() : rate;
  return 0;
}

int OvRatePerGene(double* value) {
  double rate = OvCurrentRate();
  *value = *value == 0.0 ? rate : OvActions.chromosome_size() * rate / ov_engine->representation.gene_size;
  return 0;
}

int OvRatePerChromosomeBits(double* value) {
  double rate = OvCurrentRate();
  *value = *value == 0.0 ? rate / OvActions.chromosome_size() : rate;
  return 0;
}

int OvRatePerGeneBits(double* value) {
  double rate = OvCurrentRate();
  *value = *value == 0.0 ? rate : OvActions.chromosome_size() * rate;
  return 0;
}

// The operators.

int OvMutateInvert(OvChromosome* c, int position) {
  if (c == nullptr) return -1;
  OvBitInvert(c->bits, position);
  return 0;
}

int OvMutateReinit(OvChromosome* c, int position) {
  if (c == nullptr) return 0;
  return OvActions.init_op(c, position);
}

int OvMutateStep(OvChromosome* c, int position) {
  if (c == nullptr) return 0;
  return OvActions.datatype_mutate_step(c, position);
}

int OvMutateUniform(OvChromosome* c, int position) {
  if (c == nullptr) return 0;
  return OvActions.datatype_mutate_uniform(c, position);
}

int OvMutateGaussian(OvChromosome* c, int position) {
  if (c == nullptr) return 0;
  return OvActions.datatype_mutate_gaussian(c, position);
}

// Datatype variants; the draws come in the order the results depend on.

// With bounds, a move is made in doubles and stops at the gene's ends, where the code would wrap
// an integer or cut a real's exponent.
static int OvMoveWithinBounds(OvChromosome* c, int gene, double x) {
  OvActions.datatype_set_real(c->bits, gene, OvWithinBounds(gene, x));
  return 0;
}

static double OvRawGene(OvChromosome* c, int gene) { return OvActions.datatype_get_real(c->bits, gene); }

int OvMutateStepInteger(OvChromosome* c, int gene) {
  if (c == nullptr) return 0;
  int up = OvRandomBit();
  int d = OvTrunc32(OvCurrentSize() + 0.5);
  if (ov_engine->bounds.in_force) return OvMoveWithinBounds(c, gene, up == 1 ? OvRawGene(c, gene) + d : OvRawGene(c, gene) - d);
  int v = OvActions.get_gene_integer(c->bits, gene);
  OvActions.set_gene_integer(c->bits, gene, up == 1 ? OvWrapAdd(v, d) : OvWrapSubtract(v, d));
  return 0;
}

int OvMutateUniformInteger(OvChromosome* c, int gene) {
  if (c == nullptr) return 0;
  int up = OvRandomBit();
  int d = OvRandomBelow(OvTrunc32(OvCurrentSize() + 1.5));
  if (ov_engine->bounds.in_force) return OvMoveWithinBounds(c, gene, up == 1 ? OvRawGene(c, gene) + d : OvRawGene(c, gene) - d);
  int v = OvActions.get_gene_integer(c->bits, gene);
  OvActions.set_gene_integer(c->bits, gene, up == 1 ? OvWrapAdd(v, d) : OvWrapSubtract(v, d));
  return 0;
}

int OvMutateGaussianInteger(OvChromosome* c, int gene) {
  if (c == nullptr) return 0;
  double sigma = 0.0;
  OvActions.mutation_size(&sigma);
  int d = OvTrunc32(OvRandomGaussian(sigma) + 0.5);
  if (ov_engine->bounds.in_force) return OvMoveWithinBounds(c, gene, OvRawGene(c, gene) + d);
  int v = OvActions.get_gene_integer(c->bits, gene);
  OvActions.set_gene_integer(c->bits, gene, OvWrapAdd(v, d));
  return 0;
}

int OvMutateStepReal(OvChromosome* c, int gene) {
  if (c == nullptr) return 0;
  int up = OvRandomBit();
  double v = OvActions.datatype_get_real(c->bits, gene);
  double s = OvCurrentSize();
  if (ov_engine->bounds.in_force) return OvMoveWithinBounds(c, gene, up == 1 ? v + s : v - s);
  OvActions.datatype_set_real(c->bits, gene, up == 1 ? v + s : v - s);
  return 0;
}

int OvMutateUniformReal(OvChromosome* c, int gene) {
  if (c == nullptr) return 0;
  double v = OvActions.datatype_get_real(c->bits, gene);
  double u = OvRandomUnit();
  double s = OvCurrentSize();
  if (ov_engine->bounds.in_force) return OvMoveWithinBounds(c, gene, 2.0 * u * s + v - s);
  OvActions.datatype_set_real(c->bits, gene, 2.0 * u * s + v - s);
  return 0;
}

int OvMutateGaussianReal(OvChromosome* c, int gene) {
  if (c == nullptr) return 0;
  double sigma = 0.0;
  OvActions.mutation_size(&sigma);
  double v = OvActions.datatype_get_real(c->bits, gene);
  double x = v + OvRandomGaussian(sigma);
  if (ov_engine->bounds.in_force) return OvMoveWithinBounds(c, gene, x);
  OvActions.datatype_set_real(c->bits, gene, x);
  return 0;
}

// On-change actions.

int OvMutationRateChanged(OvParameter*) {
  int i = OvMutationEntry();
  if (i >= 0) *ov_engine->mutation.mutation_rate_cells[i] = OvParams.mutation_rate;
  return 0;
}

int OvMutationSizeChanged(OvParameter*) {
  int i = OvMutationEntry();
  if (i >= 0) *ov_engine->mutation.mutation_size_cells[i] = OvParams.mutation_size;
  return 0;
}

int OvMutationDecayRateChanged(OvParameter*) {
  int i = OvMutationEntry();
  if (i >= 0) *ov_engine->mutation.mutation_decay_cells[i] = OvParams.mutation_decay_rate;
  return 0;
}

int OvMutationRateTypeChanged(OvParameter*) {
  int i = OvMutationEntry();
  if (i < 0) return 0;
  std::string name = "mutation_rate_type_";
  name += OvParams.mutation.options[i].name;
  OvChoiceSelect(ov_engine->mutation.mutation_rate_type_records[i], name.c_str(), OvChoiceCurrent(&OvParams.mutation_rate_type));
  return 0;
}

static void OvRunChangeAction(const char* name) {
  OvParameter* entry = OvFindParameter(name);
  if (entry != nullptr && entry->on_change != nullptr) entry->on_change(entry);
}

int OvMutationChanged(OvParameter*) {
  OvChoice& choice = OvParams.mutation;
  OvGeneFn chosen = reinterpret_cast<OvGeneFn>(choice.options[choice.index].function);
  // A whole-chromosome operator is applied with the rate as its probability per chromosome.
  if (chosen != nullptr && chosen(nullptr, 0) == 1) OvSetParameter("mutation_rate_type", "per_chromosome");
  if (ov_engine->mutation.mutation_rate_cells != nullptr) {
    for (int i = 0; i < ov_engine->mutation.mutation_operator_count; ++i) {
      *ov_engine->mutation.mutation_rate_cells[i] = i == choice.index ? OvParams.mutation_rate : 0.0;
    }
  }
  OvRunChangeAction("mutation_rate_type");
  OvRunChangeAction("mutation_decay_rate");
  OvRunChangeAction("mutation_size");
  return 0;
}
