// Settings snapshots: everything a run's configuration can change, so that a failed call can be undone.
#pragma once

#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/statistics.h"
#include "params/registry.h"
#include "representation/genes.h"

// One registered value. It is found again by its storage, which never moves (entries do).
struct OvSavedValue {
  const void* storage;
  int type;
  int number;          // int, switch, the index of a choice or name choice
  double real;         // double
  bool has_text;       // string: false when the text was null
  std::string text;    // string: a copy, since the registry replaces its own on every set
  OvFunction stored;   // choice: what its slot held, which the index alone does not tell
};

// A set-up table cell of an option that has no parameter of its own, found again by the option's name.
enum {
  OV_CELL_CROSSOVER_RATE = 1,
  OV_CELL_MUTATION_RATE,
  OV_CELL_MUTATION_RULE,
  OV_CELL_MUTATION_SIZE,
  OV_CELL_MUTATION_DECAY,
  OV_CELL_STOP_ENABLED,
};

struct OvSavedCell {
  int kind;
  std::string option;
  double real;        // a rate, size or decay rate
  int number;         // a stop switch, or the index of a rate-type record
  OvFunction rule;    // the rule a rate-type record held
};

// Everything a run's configuration can change, so that a failed call can be undone: every registered
// value (a host's too), the set-up cells, and copies of the engine's parts that settings make.
// Left out: the generation counter (first_generation), the generator, the registry's list of
// entries and option lists (registration is not undone), the pool and the output file.
struct OvSavedSettings {
  bool taken = false;
  std::vector<OvSavedValue> values;
  std::vector<OvSavedCell> cells;
  OvActionTable actions{};
  OvRepresentationState representation;
  OvSettingFlags flags;
};

// Replaces *out with the settings in force now.
void OvSaveSettings(OvSavedSettings* out);
// Puts back the settings of saved, without running on-change actions or giving warnings.
// Parameters registered after the save keep their values. Does nothing for a snapshot never taken.
void OvRestoreSettings(const OvSavedSettings& saved);

// Puts the engine back as the library had it when it was loaded: every setting, option choice,
// slot and scale factor, the registry with only its built-in entries and option lists (a host
// registers its table again), the operator tables, the generation counter and the resume point,
// the rank flag, what the operators keep between calls and the warnings they give once. The pool
// and the output file are not touched. Values of parameters a host registered stay as they are;
// the host puts its own back.
void OvRestoreDefaults();
