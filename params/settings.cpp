// Settings snapshots: saving and restoring parameter values, slots, set-up tables and scale factors.
#include "params/settings.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "engine/allocation.h"
#include "engine/driver.h"
#include "engine/evaluation.h"
#include "engine/pool.h"
#include "engine/run_memory.h"
#include "engine/statistics.h"
#include "operators/bounds.h"
#include "operators/crossover.h"
#include "operators/mutation.h"
#include "operators/replacement.h"
#include "operators/selection.h"
#include "operators/stopping.h"
#include "params/config_input.h"
#include "params/parameters.h"
#include "report/output.h"
#include "representation/datatypes.h"
#include "engine/engine.h"

// The counter goes on across calls, failed or not.
static bool OvIsGenerationCounter(const void* storage) { return storage == &OvParams.first_generation; }

static int OvOptionCount(const OvOption* options) {
  int n = 0;
  if (options != nullptr) {
    while (options[n].name != nullptr) ++n;
  }
  return n;
}

static int OvNameCount(const char* const* names) {
  int n = 0;
  if (names != nullptr) {
    while (names[n] != nullptr) ++n;
  }
  return n;
}

// The values the registry holds; a set-up table cell among them is restored with its parameter.
static std::set<const void*> OvRegisteredStorage() {
  std::set<const void*> storage;
  for (const OvParameter* entry = ov_engine->registry.registry; entry != nullptr && entry->name != nullptr; ++entry) {
    if (entry->storage != nullptr) storage.insert(entry->storage);
  }
  return storage;
}

static OvSavedValue OvSaveValue(const OvParameter& entry) {
  OvSavedValue saved{entry.storage, entry.type, 0, 0.0, false, std::string(), nullptr};
  switch (entry.type) {
    case OV_TYPE_INT:
    case OV_TYPE_SWITCH:
      saved.number = *static_cast<const int*>(entry.storage);
      break;
    case OV_TYPE_DOUBLE:
      saved.real = *static_cast<const double*>(entry.storage);
      break;
    case OV_TYPE_STRING: {
      const char* text = *static_cast<char* const*>(entry.storage);
      saved.has_text = text != nullptr;
      if (text != nullptr) saved.text = text;
      break;
    }
    case OV_TYPE_CHOICE: {
      const OvChoice* choice = static_cast<const OvChoice*>(entry.storage);
      saved.number = choice->index;
      saved.stored = OvLoadSlot(choice->slot);
      break;
    }
    case OV_TYPE_NAME_CHOICE:
      saved.number = static_cast<const OvNameChoice*>(entry.storage)->index;
      break;
    default:
      break;
  }
  return saved;
}

static void OvRestoreValue(const OvParameter& entry, const OvSavedValue& saved) {
  switch (entry.type) {
    case OV_TYPE_INT:
    case OV_TYPE_SWITCH:
      *static_cast<int*>(entry.storage) = saved.number;
      break;
    case OV_TYPE_DOUBLE:
      *static_cast<double*>(entry.storage) = saved.real;
      break;
    case OV_TYPE_STRING: {
      // An unchanged text keeps its storage, which may be the static default.
      const char* text = *static_cast<char* const*>(entry.storage);
      bool same = saved.has_text ? text != nullptr && saved.text == text : text == nullptr;
      if (!same) OvStoreText(entry.storage, saved.has_text ? saved.text.c_str() : nullptr);
      break;
    }
    case OV_TYPE_CHOICE: {
      // Option lists only grow, so a saved index still names the same option.
      OvChoice* choice = static_cast<OvChoice*>(entry.storage);
      if (saved.number >= 0 && saved.number < OvOptionCount(choice->options)) choice->index = saved.number;
      OvStoreSlot(choice->slot, saved.stored);
      break;
    }
    case OV_TYPE_NAME_CHOICE: {
      OvNameChoice* choice = static_cast<OvNameChoice*>(entry.storage);
      if (saved.number >= 0 && saved.number < OvNameCount(choice->names)) choice->index = saved.number;
      break;
    }
    default:
      break;
  }
}

// ---- set-up table cells of options without parameters of their own ----

static void OvSaveDoubleCells(OvSavedSettings* out, int kind, const OvOption* options, int count, double* const* cells,
                              const std::set<const void*>& registered) {
  if (cells == nullptr) return;
  for (int i = 0; i < count; ++i) {
    if (registered.count(cells[i]) != 0) continue;
    out->cells.push_back(OvSavedCell{kind, options[i].name, *cells[i], 0, nullptr});
  }
}

static void OvSaveCells(OvSavedSettings* out) {
  std::set<const void*> registered = OvRegisteredStorage();
  OvSaveDoubleCells(out, OV_CELL_CROSSOVER_RATE, OvParams.crossover.options, ov_engine->crossover.crossover_operator_count,
                    ov_engine->crossover.crossover_rate_cells, registered);
  const OvOption* options = OvParams.mutation.options;
  int count = ov_engine->mutation.mutation_operator_count;
  OvSaveDoubleCells(out, OV_CELL_MUTATION_RATE, options, count, ov_engine->mutation.mutation_rate_cells, registered);
  OvSaveDoubleCells(out, OV_CELL_MUTATION_SIZE, options, count, ov_engine->mutation.mutation_size_cells, registered);
  OvSaveDoubleCells(out, OV_CELL_MUTATION_DECAY, options, count, ov_engine->mutation.mutation_decay_cells, registered);
  if (ov_engine->mutation.mutation_rate_type_records != nullptr) {
    for (int i = 0; i < count; ++i) {
      const OvChoice* record = ov_engine->mutation.mutation_rate_type_records[i];
      if (registered.count(record) != 0) continue;
      out->cells.push_back(OvSavedCell{OV_CELL_MUTATION_RULE, options[i].name, 0.0, record->index,
                                       OvLoadSlot(record->slot)});
    }
  }
  if (ov_engine->stopping.stop_enabled_cells != nullptr) {
    for (int i = 0; i < ov_engine->stopping.stop_condition_count; ++i) {
      if (registered.count(ov_engine->stopping.stop_enabled_cells[i]) != 0) continue;
      out->cells.push_back(OvSavedCell{OV_CELL_STOP_ENABLED, OvParams.stop.options[i].name, 0.0,
                                       *ov_engine->stopping.stop_enabled_cells[i], nullptr});
    }
  }
}

// Entry of the option named name in a table of count entries built from options, or -1.
static int OvTableEntry(const OvOption* options, int count, const std::string& name) {
  for (int i = 0; i < count; ++i) {
    if (name == options[i].name) return i;
  }
  return -1;
}

static void OvRestoreDoubleCell(const OvSavedCell& saved, const OvOption* options, int count, double* const* cells,
                                const std::set<const void*>& registered) {
  if (cells == nullptr) return;
  int i = OvTableEntry(options, count, saved.option);
  if (i >= 0 && registered.count(cells[i]) == 0) *cells[i] = saved.real;
}

// The tables may have been rebuilt since the save, with more options; only cells that are still
// private are written, so no parameter value is overwritten.
static void OvRestoreCells(const OvSavedSettings& saved) {
  std::set<const void*> registered = OvRegisteredStorage();
  const OvOption* mutation_options = OvParams.mutation.options;
  int mutation_count = ov_engine->mutation.mutation_operator_count;
  for (const OvSavedCell& cell : saved.cells) {
    switch (cell.kind) {
      case OV_CELL_CROSSOVER_RATE:
        OvRestoreDoubleCell(cell, OvParams.crossover.options, ov_engine->crossover.crossover_operator_count, ov_engine->crossover.crossover_rate_cells,
                            registered);
        break;
      case OV_CELL_MUTATION_RATE:
        OvRestoreDoubleCell(cell, mutation_options, mutation_count, ov_engine->mutation.mutation_rate_cells, registered);
        break;
      case OV_CELL_MUTATION_SIZE:
        OvRestoreDoubleCell(cell, mutation_options, mutation_count, ov_engine->mutation.mutation_size_cells, registered);
        break;
      case OV_CELL_MUTATION_DECAY:
        OvRestoreDoubleCell(cell, mutation_options, mutation_count, ov_engine->mutation.mutation_decay_cells, registered);
        break;
      case OV_CELL_MUTATION_RULE: {
        if (ov_engine->mutation.mutation_rate_type_records == nullptr) break;
        int i = OvTableEntry(mutation_options, mutation_count, cell.option);
        if (i < 0) break;
        OvChoice* record = ov_engine->mutation.mutation_rate_type_records[i];
        if (registered.count(record) != 0) break;
        if (cell.number >= 0 && cell.number < OvOptionCount(record->options)) record->index = cell.number;
        OvStoreSlot(record->slot, cell.rule);
        break;
      }
      case OV_CELL_STOP_ENABLED: {
        if (ov_engine->stopping.stop_enabled_cells == nullptr) break;
        int i = OvTableEntry(OvParams.stop.options, ov_engine->stopping.stop_condition_count, cell.option);
        if (i >= 0 && registered.count(ov_engine->stopping.stop_enabled_cells[i]) == 0) *ov_engine->stopping.stop_enabled_cells[i] = cell.number;
        break;
      }
      default:
        break;
    }
  }
}

// ---- the snapshot ----

void OvSaveSettings(OvSavedSettings* out) {
  *out = OvSavedSettings();
  for (const OvParameter* entry = ov_engine->registry.registry; entry != nullptr && entry->name != nullptr; ++entry) {
    if (entry->storage == nullptr || OvIsGenerationCounter(entry->storage)) continue;
    out->values.push_back(OvSaveValue(*entry));
  }
  OvSaveCells(out);
  out->actions = ov_engine->actions;
  out->representation = ov_engine->representation;
  out->flags = ov_engine->flags;
  out->taken = true;
}

void OvRestoreSettings(const OvSavedSettings& saved) {
  if (!saved.taken) return;
  OvRestoreCells(saved);
  std::map<std::pair<const void*, int>, const OvSavedValue*> by_storage;
  for (const OvSavedValue& value : saved.values) by_storage[{value.storage, value.type}] = &value;
  // Only entries of the registry now are written: a saved address is never trusted on its own.
  for (const OvParameter* entry = ov_engine->registry.registry; entry != nullptr && entry->name != nullptr; ++entry) {
    if (entry->storage == nullptr || OvIsGenerationCounter(entry->storage)) continue;
    auto found = by_storage.find({entry->storage, entry->type});
    if (found != by_storage.end()) OvRestoreValue(*entry, *found->second);
  }
  // After the choices, so that what the datatype stored over a choice's slot comes back too.
  ov_engine->actions = saved.actions;
  ov_engine->representation = saved.representation;
  ov_engine->flags = saved.flags;
  // A breeding step cut short may have left its plan, worked out from the settings just replaced.
  OvMutationPlanUse(false);
}

// ---- the settings of a new engine ----

void OvRestoreDefaults() {
  OvEngine& e = *ov_engine;
  OvRestoreBuiltinRegistry();
  OvReportEveryParameter();
  // The parts that settings make, as a new engine has them.
  OvParameterDefaultValues(&e, &e.params);
  e.actions = OvDefaultActions;
  e.representation = OvRepresentationState();
  e.flags = OvSettingFlags();
  // What the run and its stages keep between calls, and the warnings they give once. The pool, the
  // generator, the threads, the output file and an input file being read stay.
  FILE* const reading = e.input.input_stream;
  e.input = OvInputState();
  e.input.input_stream = reading;
  e.driver = OvDriverState();
  e.statistics = OvStatisticsState();
  e.evaluation = OvEvaluationState();
  e.selection = OvSelectionState();
  e.replacement = OvReplacementState();
  e.normalisation = OvNormalisationState();
  e.bounds = OvBoundsState();
  // Tables built from longer option lists would be read past the lists' ends; a table never built
  // stays unbuilt.
  if (e.crossover.crossover_rate_cells != nullptr) OvCrossoverSetup(1);
  if (e.mutation.mutation_rate_cells != nullptr) OvMutationSetup(1);
  if (e.stopping.stop_enabled_cells != nullptr) OvStoppingConditionSetup();
  OvMutationPlanUse(false);
}
