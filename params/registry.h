// Parameter records, lookup, setting from text, registration and the settings line.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

// Generic function pointer for option tables; each option is stored into a slot of its own type.
typedef void (*OvFunction)();
#define OV_FN(f) reinterpret_cast<OvFunction>(f)

enum {
  OV_TYPE_INT = 1,
  OV_TYPE_DOUBLE = 2,
  OV_TYPE_STRING = 3,
  OV_TYPE_CHOICE = 4,
  OV_TYPE_SWITCH = 5,
  OV_TYPE_NAME_CHOICE = 6,
};

struct OvParameter;
typedef int (*OvChangeFn)(OvParameter* entry);

struct OvParameter {
  const char* name;
  void* storage;
  OvChangeFn on_change;
  int type;
};

struct OvOption {
  const char* name;
  OvFunction function;
};

struct OvChoice {
  int index;
  void* slot;  // address of an OvActions slot (or a private slot cell), or null
  OvOption* options;
};

struct OvNameChoice {
  int index;
  const char* const* names;
};

struct OvRegistryState;
// Gives back what the registry of state allocated.
void OvRegistryFree(OvRegistryState* state);

// The engine's registry part.
struct OvRegistryState {
  // The built-in entries, pointing into this engine's parameter values; terminated by a null name.
  std::vector<OvParameter> builtin;
  // The entries in force: builtin's, or an array merged from it and a host's tables.
  OvParameter* registry = nullptr;
  // Texts the registry allocated, by storage address.
  std::map<void*, std::string> owned_strings;
  // Lists made by merges, kept while the engine lives: option records of operator tables may still
  // point into one after a later merge replaced it. A merge whose result is already held reuses it,
  // so registering the same tables again allocates nothing.
  std::vector<OvOption*> merged_options;
  std::vector<const char**> merged_names;
  // The engine's own copies of the built-in option lists, which its choices start from: a host that
  // changes an entry in place changes this engine's choice only.
  std::vector<std::vector<OvOption>> option_lists;
  // Where the setting being applied was written ("Configuration file F line N"), put before the
  // warnings that reject its value; empty for settings from elsewhere.
  std::string setting_place;
  std::string text_buffer;  // shared by every call for int, double, string and switch texts
  std::string line_buffer;
  OvRegistryState() = default;
  OvRegistryState(const OvRegistryState&) = delete;
  OvRegistryState& operator=(const OvRegistryState&) = delete;
  ~OvRegistryState() { OvRegistryFree(this); }
};

// Store a generic option function into a slot designated by its address. Inline: the
// operator tables load a slot per operator and child.
inline void OvStoreSlot(void* slot, OvFunction function) {
  if (slot != nullptr) std::memcpy(slot, &function, sizeof function);
}
inline OvFunction OvLoadSlot(const void* slot) {
  OvFunction function = nullptr;
  if (slot != nullptr) std::memcpy(&function, slot, sizeof function);
  return function;
}

OvParameter* OvFindParameter(const char* name);
const char* OvParameterText(const OvParameter* entry);
const char* OvParameterValueText(const char* name);
void OvSetParameterValue(OvParameter* entry, const char* text);
// Stores a copy of text (null stays null) as the value of the string parameter at storage. The copy
// is the registry's, like one made by setting; no on-change action runs.
void OvStoreText(void* storage, const char* text);
int OvSetParameter(const char* name, const char* text);
void OvChoiceSelect(OvChoice* choice, const char* parameter_name, const char* text);
void OvSwitchSet(OvParameter* entry, const char* text);
void OvNameChoiceSelect(OvParameter* entry, const char* text);
const char* OvChoiceCurrent(const OvChoice* choice);
const char* OvNameChoiceCurrent(const OvNameChoice* choice);
void OvApplyArguments(const char* config_file, int argc, const char* const* argv);
void OvRegisterParameters(const OvParameter* table);
// Back to the built-in entries: what hosts registered is gone from the registry (their values stay
// where they are). The choices get back their built-in lists with the default values
// (OvParameterDefaultValues), as OvRestoreDefaults gives them.
void OvRestoreBuiltinRegistry();
const char* OvParameterSettingLine(const OvParameter* entry);
// The values a choice, switch or name choice takes, separated by ", "; empty for other types.
std::string OvParameterChoices(const OvParameter* entry);
// The registered names nearest to name (by edits, case aside), at most three, separated by ", ".
std::string OvNearestParameterNames(const char* name);
// What is wrong with setting name to text, for a host that refuses a bad setting before the run:
// empty when name is registered and text is a value it takes (for a choice, a switch or a name
// choice, one of its values; any text for other types). Otherwise the fault with the nearest
// names, or the values the parameter takes.
std::string OvSettingFault(const char* name, const char* text);
// Number of entries before the terminator.
int OvParameterCount(const OvParameter* table);
// Parameters whose setting line is left out of the Configuration section while they are unset (null
// or blank), so that files written without them stay as they were; when set, the value is quoted,
// since it is a list that an input file would otherwise cut at its first blank.
bool OvIsListParameter(const void* storage);
