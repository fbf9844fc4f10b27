// The host's table: the operators "arithmetic" and "constrained", their rates, tarnel's own settings, and its registration.
#include <cstring>

#include "engine/actions.h"
#include "representation/genes.h"
#include "engine/random.h"
#include "operators/bounds.h"
#include "gateway/gateway.h"
#include "report/output.h"
#include "representation/datatypes.h"

// The rates as the module is loaded.
static const double kCrossoverRateArithmetic = 0.0;
static const double kMutationRateConstrained = 1.0;

// The table below holds the addresses of these variables, not copies. Each starts from the same
// constant that HostOperatorsRestoreDefaults uses, so the values at load and after a restore
// cannot drift apart.
double crossover_rate_arithmetic = kCrossoverRateArithmetic;
double mutation_rate_constrained = kMutationRateConstrained;

static const int kProgressInterval = 10;
int progress_interval = kProgressInterval;
char* output_function_name = nullptr;
int vectorized = 0;
int fitness_rows = 0;
int output_function_state = 0;
int output_function_initial = 0;

// Every row of host_parameters that is not a choice has its line here; a new setting needs one
// too, or its value would carry over past a restore. The two choices are not touched.
void HostOperatorsRestoreDefaults() {
  crossover_rate_arithmetic = kCrossoverRateArithmetic;
  mutation_rate_constrained = kMutationRateConstrained;
  progress_interval = kProgressInterval;
  // The text goes through OvStoreText, not a plain assignment, because the variable holds a
  // pointer; null means no output function.
  OvStoreText(&output_function_name, nullptr);
  vectorized = 0;
  fitness_rows = 0;
  output_function_state = 0;
  output_function_initial = 0;
}

// The row with a null name ends the list; HostTableRegistered walks until it meets it.
static OvOption host_crossover_options[] = {{"arithmetic", OV_FN(ArithmeticCrossover)}, {nullptr, nullptr}};
static OvOption host_mutation_options[] = {{"constrained", OV_FN(ConstrainedMutation)}, {nullptr, nullptr}};
static OvChoice host_crossover_choice = {0, nullptr, host_crossover_options};
static OvChoice host_mutation_choice = {0, nullptr, host_mutation_options};

// The type in each row must match the variable behind its address, since the storage pointer
// itself carries no type. The row with a null name ends the table.
OvParameter host_parameters[] = {
    {"crossover", &host_crossover_choice, nullptr, OV_TYPE_CHOICE},
    {"crossover_rate_arithmetic", &crossover_rate_arithmetic, nullptr, OV_TYPE_DOUBLE},
    {"mutation", &host_mutation_choice, nullptr, OV_TYPE_CHOICE},
    {"mutation_rate_constrained", &mutation_rate_constrained, nullptr, OV_TYPE_DOUBLE},
    {"progress_interval", &progress_interval, nullptr, OV_TYPE_INT},
    {"output_function", &output_function_name, nullptr, OV_TYPE_STRING},
    {"vectorized", &vectorized, nullptr, OV_TYPE_SWITCH},
    {"fitness_rows", &fitness_rows, nullptr, OV_TYPE_SWITCH},
    {"output_function_state", &output_function_state, nullptr, OV_TYPE_SWITCH},
    {"output_function_initial", &output_function_initial, nullptr, OV_TYPE_SWITCH},
    {nullptr, nullptr, nullptr, 0},
};

// Both operators read and write genes as reals through the datatype slots, so they leave
// chromosomes of other families as they are.
static bool RealFamily() { return std::strcmp(OvDatatypeFamily(), "real") == 0; }

// Blends each pair of genes with its own random weight u, so the pair's sum is kept up to
// rounding. With x = 2, y = 10 and u = 0.25, a gets 0.75 * 10 + 0.25 * 2 = 8 and b gets 0.75 * 2 +
// 0.25 * 10 = 4.
int ArithmeticCrossover(OvChromosome* a, OvChromosome* b) {
  if (!RealFamily()) return 0;
  int n = OvGeneCount(a);
  int m = OvGeneCount(b);
  // Only positions that both have are blended; the tail of the longer one stays.
  if (m < n) n = m;
  for (int i = 0; i < n; ++i) {
    // Both genes are read before either is written, because b's new value still needs a's old one.
    double x = OvActions.datatype_get_real(a->bits, i);
    double y = OvActions.datatype_get_real(b->bits, i);
    double u = OvRandomUnit();
    OvActions.datatype_set_real(a->bits, i, (1.0 - u) * y + u * x);
    OvActions.datatype_set_real(b->bits, i, (1.0 - u) * x + u * y);
  }
  return 0;
}

// Clamps genes to -1 ... 1: 1.7 becomes 1, -3 becomes -1 and 0.4 is not written at all. A NaN
// fails both comparisons and stays.
int ConstrainedMutation(OvChromosome* chromosome, int gene) {
  (void)gene;  // works on the whole chromosome
  if (chromosome == nullptr) return 1;
  // Bounds set by the user take the place of the fixed -1 ... 1.
  if (!RealFamily() || ov_engine->bounds.in_force) return 0;
  int n = OvGeneCount(chromosome);
  for (int i = 0; i < n; ++i) {
    double x = OvActions.datatype_get_real(chromosome->bits, i);
    if (x < -1.0) {
      OvActions.datatype_set_real(chromosome->bits, i, -1.0);
    } else if (x > 1.0) {
      OvActions.datatype_set_real(chromosome->bits, i, 1.0);
    }
  }
  return 0;
}

// True when the host's operators are already in the registry, so that merging them again would
// change nothing and only warn.
static bool HostTableRegistered() {
  for (const OvParameter* own = host_parameters; own->name != nullptr; ++own) {
    const OvParameter* entry = OvFindParameter(own->name);
    if (entry == nullptr) return false;
    if (own->type != OV_TYPE_CHOICE) {
      // The address is compared, not just the name: an entry of the same name with other storage
      // would not reach the host's variable.
      if (entry->storage != own->storage) return false;
      continue;
    }
    // A choice of the engine's, to which the host's options must have been merged.
    if (entry->type != OV_TYPE_CHOICE) return false;
    const OvOption* options = static_cast<const OvChoice*>(entry->storage)->options;
    for (const OvOption* wanted = static_cast<const OvChoice*>(own->storage)->options; wanted->name != nullptr;
         ++wanted) {
      bool found = false;
      // Options are matched by name alone; the functions behind them are not compared.
      for (const OvOption* o = options; o->name != nullptr && !found; ++o) found = std::strcmp(o->name, wanted->name) == 0;
      if (!found) return false;
    }
  }
  return true;
}

void HostRegisterTable() {
  if (HostTableRegistered()) return;
  OvRegisterParameters(host_parameters);
  // These settings are identified by the address of their variable. The two rates and the two
  // choices are not listed, so they remain part of a run's configuration.
  OvLeaveOutOfConfiguration(&progress_interval);
  OvLeaveOutOfConfiguration(&output_function_name);
  OvLeaveOutOfConfiguration(&vectorized);
  OvLeaveOutOfConfiguration(&fitness_rows);
  OvLeaveOutOfConfiguration(&output_function_state);
  OvLeaveOutOfConfiguration(&output_function_initial);
}
