// Finding, setting and registering parameters, the argument vector and the settings line.
#include "params/registry.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/actions.h"
#include "engine/allocation.h"
#include "report/channel.h"

// Keeps the table of named parameters through which text from files, arguments and a host reaches
// the engine's fields. The table is an array ended by an entry with a null name; an entry holds
// the address of a field and a type that says how to read it. OvSetParameter finds the entry and
// passes the text to OvSetParameterValue, which converts it, stores it and runs the entry's hook.
// OvRegisterParameters adds entries or merges new options into known choices. Other functions turn
// values back into text, partly in buffers of the engine's registry that later calls overwrite.
static_assert(sizeof(OvFunction) == sizeof(OvPairFn), "slots and options share one pointer size");

// Names must match exactly, case included, and the first match wins. The result points into the
// registry array, which OvRegisterParameters replaces, so it must not be kept across a
// registration.
OvParameter* OvFindParameter(const char* name) {
  if (ov_engine->registry.registry == nullptr || name == nullptr) return nullptr;
  for (OvParameter* entry = ov_engine->registry.registry; entry->name != nullptr; ++entry) {
    if (std::strcmp(entry->name, name) == 0) return entry;
  }
  return nullptr;
}

int OvParameterCount(const OvParameter* table) {
  int n = 0;
  if (table != nullptr) {
    while (table[n].name != nullptr) ++n;
  }
  return n;
}

const char* OvChoiceCurrent(const OvChoice* choice) { return choice->options[choice->index].name; }

const char* OvNameChoiceCurrent(const OvNameChoice* choice) {
  return choice->names != nullptr ? choice->names[choice->index] : "";
}


// Numbers, strings and switches are written into the one text_buffer, so a result lasts until the
// next such call; choices return the name in their own list. %g keeps six significant digits:
// 0.12345678 reads 0.123457.
const char* OvParameterText(const OvParameter* entry) {
  char number[64];
  switch (entry->type) {
    case OV_TYPE_INT:
      std::snprintf(number, sizeof number, "%d", *static_cast<int*>(entry->storage));
      ov_engine->registry.text_buffer = number;
      return ov_engine->registry.text_buffer.c_str();
    case OV_TYPE_DOUBLE:
      std::snprintf(number, sizeof number, "%g", *static_cast<double*>(entry->storage));
      ov_engine->registry.text_buffer = number;
      return ov_engine->registry.text_buffer.c_str();
    case OV_TYPE_STRING: {
      const char* text = *static_cast<char**>(entry->storage);
      ov_engine->registry.text_buffer = text != nullptr ? text : "";
      return ov_engine->registry.text_buffer.c_str();
    }
    case OV_TYPE_CHOICE:
      return OvChoiceCurrent(static_cast<OvChoice*>(entry->storage));
    case OV_TYPE_SWITCH:
      ov_engine->registry.text_buffer = *static_cast<int*>(entry->storage) ? "on" : "off";
      return ov_engine->registry.text_buffer.c_str();
    case OV_TYPE_NAME_CHOICE:
      return OvNameChoiceCurrent(static_cast<OvNameChoice*>(entry->storage));
    default:
      return "";
  }
}

const char* OvParameterValueText(const char* name) {
  const OvParameter* entry = OvFindParameter(name);
  return entry != nullptr ? OvParameterText(entry) : "";
}

// Texts the registry allocated are kept by storage address; the static defaults are never released.

static void OvSetString(void* storage, const char* text) {
  // One string is held for each storage address, so the caller's text need not live on. Storing
  // again changes that string, and pointers copied earlier from the field must not be used
  // afterwards.
  std::string& held = ov_engine->registry.owned_strings[storage];
  held = text;
  *static_cast<char**>(storage) = &held[0];
}

void OvStoreText(void* storage, const char* text) {
  if (text == nullptr) {
    *static_cast<char**>(storage) = nullptr;
    return;
  }
  OvSetString(storage, text);
}

// "Configuration file F line N: " while a file's line is applied, so that a rejected value says where it was written.
static std::string OvSettingPlace() {
  const std::string& place = ov_engine->registry.setting_place;
  return place.empty() ? place : place + ": ";
}

// The words a switch takes for on (1) or off (0), lower case.
static bool OvSwitchWord(const std::string& lower, int on) {
  return on ? lower == "on" || lower == "true" || lower == "yes" || lower == "1"
            : lower == "off" || lower == "false" || lower == "no" || lower == "0";
}

// Names are compared with case. On a match the index and the slot change together, so the name
// reported and the function called agree; an unknown name leaves both as they were.
void OvChoiceSelect(OvChoice* choice, const char* parameter_name, const char* text) {
  for (int i = 0; choice->options[i].name != nullptr; ++i) {
    if (std::strcmp(choice->options[i].name, text) == 0) {
      choice->index = i;
      OvStoreSlot(choice->slot, choice->options[i].function);
      return;
    }
  }
  std::string options;
  for (int i = 0; choice->options[i].name != nullptr; ++i) options += (i > 0 ? ", " : "") + std::string(choice->options[i].name);
  OvWarningFormat("%sAction [%s]: unrecognised option [%s] ignored; the options are %s", OvSettingPlace().c_str(),
                  parameter_name, text, options.c_str());
}

// Words are compared without case, so TRUE stores 1 and No stores 0. An unknown word keeps the
// present value.
void OvSwitchSet(OvParameter* entry, const char* text) {
  std::string lower(text);
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  int* value = static_cast<int*>(entry->storage);
  if (OvSwitchWord(lower, 1)) {
    *value = 1;
  } else if (OvSwitchWord(lower, 0)) {
    *value = 0;
  } else {
    OvWarningFormat("%sSwitch [%s] given value [%s]; use \"on\" or \"off\"", OvSettingPlace().c_str(), entry->name,
                    lower.c_str());
  }
}

// Sets the index alone, as there is no slot here; an owner that must act on the new name does so
// in on_change, which OvSetParameterValue runs next.
void OvNameChoiceSelect(OvParameter* entry, const char* text) {
  OvNameChoice* choice = static_cast<OvNameChoice*>(entry->storage);
  if (choice->names == nullptr) {
    OvWarningFormat("%sChoice [%s] has no available options; ignoring attempt to set", OvSettingPlace().c_str(),
                    entry->name);
    return;
  }
  for (int i = 0; choice->names[i] != nullptr; ++i) {
    if (std::strcmp(choice->names[i], text) == 0) {
      choice->index = i;
      return;
    }
  }
  OvWarningFormat("%sChoice [%s] given invalid value [%s] (ignored); the values are %s", OvSettingPlace().c_str(),
                  entry->name, text, OvParameterChoices(entry).c_str());
}

// A number read up to end is the whole text when only white space follows it: blanks around a
// value, and the line end of a file read in text mode, are not part of what the user wrote.
static bool OvWhollyConverted(const char* text, const char* end) {
  // Nothing was converted, as with empty text or "abc". Further down, "12 " passes and "12x" does
  // not.
  if (end == nullptr || end == text) return false;
  while (*end != '\0' && std::isspace(static_cast<unsigned char>(*end))) ++end;
  return *end == '\0';
}

// Numbers are stored even after a warning, from what could be read: for an int, 12abc stores 12,
// abc stores 0 and 99999999999 stores INT_MAX. Refused options and switch words leave the old
// value. Null text counts as empty.
void OvSetParameterValue(OvParameter* entry, const char* text) {
  if (text == nullptr) text = "";
  switch (entry->type) {
    case OV_TYPE_INT: {
      // atoi's conversion, except that a number beyond the int range is taken as the nearest
      // limit (atoi's result is undefined there, and glibc's wraps: length 4294967304 became 8).
      char* end = nullptr;
      // A number too long even for long long comes back as the nearest limit of that type, which
      // the test below then brings into the int range.
      long long value = std::strtoll(text, &end, 10);
      if (value > INT_MAX || value < INT_MIN) {
        int limit = value > INT_MAX ? INT_MAX : INT_MIN;
        OvWarningFormat("Parameter %s value %s is beyond the int range; %d is used", entry->name, text, limit);
        value = limit;
      }
      if (!OvWhollyConverted(text, end)) {
        OvWarningFormat("Parameter %s value [%s] is not an integer; %d is used", entry->name, text,
                        static_cast<int>(value));
      }
      *static_cast<int*>(entry->storage) = static_cast<int>(value);
      break;
    }
    case OV_TYPE_DOUBLE: {
      char* end = nullptr;
      double value = std::strtod(text, &end);  // atof's conversion
      if (!OvWhollyConverted(text, end)) {
        OvWarningFormat("Parameter %s value [%s] is not a number; %g is used", entry->name, text, value);
      }
      *static_cast<double*>(entry->storage) = value;
      break;
    }
    case OV_TYPE_STRING:
      OvSetString(entry->storage, text);
      break;
    case OV_TYPE_CHOICE:
      OvChoiceSelect(static_cast<OvChoice*>(entry->storage), entry->name, text);
      break;
    case OV_TYPE_SWITCH:
      OvSwitchSet(entry, text);
      break;
    case OV_TYPE_NAME_CHOICE:
      OvNameChoiceSelect(entry, text);
      break;
    default:
      break;
  }
  // Runs after a refused value too, so a hook must look at the entry and not suppose that it
  // changed.
  if (entry->on_change != nullptr) entry->on_change(entry);
}

// The result tells whether the name is known, not whether the value was taken: a refused option
// still gives 1, after its own warning.
int OvSetParameter(const char* name, const char* text) {
  OvParameter* entry = OvFindParameter(name);
  if (entry == nullptr) return 0;
  OvSetParameterValue(entry, text);
  return 1;
}

// Later sources win: the configuration file, then a file named after load, then the pairs of name
// and value. With the arguments load run.cfg seed 5, run.cfg is read before seed becomes 5.
void OvApplyArguments(const char* config_file, int argc, const char* const* argv) {
  if (config_file != nullptr) OvActions.load_input(config_file);
  if (argv == nullptr || argc <= 1) return;
  if (argv[1] != nullptr && std::strcmp(argv[1], "load") == 0) {
    if (argc > 2 && argv[2] != nullptr) {
      OvActions.load_input(argv[2]);
      argv += 2;
      argc -= 2;
    } else {
      OvActions.warning("load option ignored: should be followed by a file name");
      return;
    }
  }
  for (int i = 1; i < argc; i += 2) {
    const char* name = argv[i];
    if (name == nullptr) continue;
    if (i + 1 >= argc || argv[i + 1] == nullptr) {
      // A trailing name with no value sets nothing.
      OvWarningFormat("Command line argument %d: parameter %s has no value", i, name);
      continue;
    }
    if (!OvSetParameter(name, argv[i + 1])) {
      OvWarningFormat("Command line argument %d: unknown parameter %s", i, name);
    }
  }
}

static const char merge_failure[] = "Memory allocation failed in OvRegisterParameters";

// True when every option of extra is already in target with the same function.
static bool OvOptionsPresent(const OvChoice* target, const OvChoice* extra) {
  for (int j = 0; extra->options[j].name != nullptr; ++j) {
    bool found = false;
    for (int i = 0; target->options[i].name != nullptr && !found; ++i) {
      found = std::strcmp(target->options[i].name, extra->options[j].name) == 0 &&
              target->options[i].function == extra->options[j].function;
    }
    if (!found) return false;
  }
  return true;
}


static bool OvSameOption(const OvOption& a, const OvOption& b) {
  // Equal pointers are accepted first, which covers two terminators, whose null names must not
  // reach strcmp.
  return a.function == b.function && (a.name == b.name || (a.name != nullptr && b.name != nullptr &&
                                                           std::strcmp(a.name, b.name) == 0));
}
static bool OvSameName(const char* a, const char* b) {
  return a == b || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
}

// The held list with exactly these entries (the terminator included), or a new one.
template <typename T, typename Same>
static T* OvHeldList(std::vector<T*>& held, const std::vector<T>& entries, Same same) {
  // A held list ends in a null entry, and entries has one at its end alone, so lists of different
  // length differ at the latest at the shorter one's terminator, and the comparison stops inside
  // both.
  for (T* list : held) {
    size_t i = 0;
    while (i < entries.size() && same(list[i], entries[i])) ++i;
    if (i == entries.size()) return list;
  }
  T* list = OvNewArray<T>(entries.size(), merge_failure);
  for (size_t i = 0; i < entries.size(); ++i) list[i] = entries[i];
  held.push_back(list);
  return list;
}

// The entries of target with those of extra merged in: a name already there takes extra's entry
// in its place, a new name goes at the end.
template <typename T, typename NameOf>
static std::vector<T> OvMergedEntries(const T* target, const T* extra, NameOf name_of) {
  std::vector<T> merged;
  for (int i = 0; target != nullptr && name_of(target[i]) != nullptr; ++i) merged.push_back(target[i]);
  // Only target's own entries are searched. They keep their positions, so a choice's index stays
  // good: a, b merged with b, c gives a, b, c, where the new b has taken the old one's place.
  const size_t k = merged.size();
  for (int j = 0; extra != nullptr && name_of(extra[j]) != nullptr; ++j) {
    size_t found = 0;
    while (found < k && std::strcmp(name_of(merged[found]), name_of(extra[j])) != 0) ++found;
    if (found < k) {
      merged[found] = extra[j];
    } else {
      merged.push_back(extra[j]);
    }
  }
  return merged;
}

// Points the choice at a merged list and leaves the old one unfreed, since lists made here belong
// to merged_options until OvRegistryFree. Index and slot are not touched.
static void OvMergeOptions(OvChoice* target, const OvChoice* extra) {
  // The host registers the same options on every call; an unchanged list needs no new array.
  if (OvOptionsPresent(target, extra)) return;
  std::vector<OvOption> merged =
      OvMergedEntries(target->options, extra->options, [](const OvOption& o) { return o.name; });
  merged.push_back(OvOption{nullptr, nullptr});
  target->options = OvHeldList(ov_engine->registry.merged_options, merged, OvSameOption);
}

static void OvMergeNames(OvNameChoice* target, const OvNameChoice* extra) {
  std::vector<const char*> merged = OvMergedEntries(target->names, extra->names, [](const char* n) { return n; });
  merged.push_back(nullptr);
  target->names = OvHeldList(ov_engine->registry.merged_names, merged, OvSameName);
}

// Builds a new array with room for both tables and a terminator. A new name is added as it stands,
// a known choice gets the extra options, and other known names are refused with a warning. Names
// and storage are copied as pointers and must outlive the registry. The table passed in must not
// be the registry array itself, which may be freed before the table is read.
void OvRegisterParameters(const OvParameter* table) {
  int n = OvParameterCount(table);
  int m = OvParameterCount(ov_engine->registry.registry);
  OvParameter* fresh = OvNewArray<OvParameter>(static_cast<size_t>(m) + n + 1, merge_failure);
  for (int i = 0; i < m; ++i) fresh[i] = ov_engine->registry.registry[i];
  if (ov_engine->registry.registry != ov_engine->registry.builtin.data()) delete[] ov_engine->registry.registry;
  ov_engine->registry.registry = fresh;
  int count = m;
  for (int e = 0; e < n; ++e) {
    const OvParameter& extra = table[e];
    OvParameter* match = nullptr;
    for (int i = 0; i < count; ++i) {
      if (std::strcmp(fresh[i].name, extra.name) == 0) {
        match = &fresh[i];
        break;
      }
    }
    if (match == nullptr) {
      fresh[count++] = extra;
      continue;
    }
    if (extra.type == OV_TYPE_CHOICE || extra.type == OV_TYPE_NAME_CHOICE) {
      if (match->type != extra.type) {
        OvWarningFormat("Can't re-register parameter <%s>; type has changed", extra.name);
      } else if (extra.type == OV_TYPE_CHOICE) {
        OvMergeOptions(static_cast<OvChoice*>(match->storage), static_cast<const OvChoice*>(extra.storage));
      } else {
        OvMergeNames(static_cast<OvNameChoice*>(match->storage), static_cast<const OvNameChoice*>(extra.storage));
      }
      if (extra.on_change != nullptr) match->on_change = extra.on_change;
    } else {
      OvWarningFormat("Can't re-register parameter <%s>; not an extendible type", extra.name);
    }
  }
  // With 80 entries in force and a table of 3, one of them known, the array has 84 places and the
  // terminator goes to index 82.
  fresh[count] = OvParameter{nullptr, nullptr, nullptr, 0};
}

// Works on the state it is given, which need not be that of the engine in force. The pointers are
// not reset, so the state must not be used or freed again.
void OvRegistryFree(OvRegistryState* state) {
  if (state->registry != state->builtin.data()) delete[] state->registry;
  for (OvOption* list : state->merged_options) delete[] list;
  for (const char** list : state->merged_names) delete[] list;
}

// Drops the entries a host added. The merged lists stay, because built-in choices may still point
// at them.
void OvRestoreBuiltinRegistry() {
  OvRegistryState& state = ov_engine->registry;
  if (state.registry != state.builtin.data()) delete[] state.registry;
  state.registry = state.builtin.data();
}

// Gives a line in the form OvSplitConfigLine reads, or null when there is nothing to write: a list
// with no text, or a choice with no storage. The text lies in line_buffer until the next call.
const char* OvParameterSettingLine(const OvParameter* entry) {
  char line[512];
  switch (entry->type) {
    case OV_TYPE_INT:
      std::snprintf(line, sizeof line, "%30s  %d\n", entry->name, *static_cast<int*>(entry->storage));
      break;
    case OV_TYPE_DOUBLE:
      std::snprintf(line, sizeof line, "%30s  %g\n", entry->name, *static_cast<double*>(entry->storage));
      break;
    case OV_TYPE_STRING: {
      const char* text = *static_cast<char**>(entry->storage);
      const bool list = OvIsListParameter(entry->storage);
      if (list && (text == nullptr || text[std::strspn(text, " \t\n\r\f\v")] == '\0')) return nullptr;
      // Built in pieces so a long text is never cut.
      std::snprintf(line, sizeof line, "%30s", entry->name);
      ov_engine->registry.line_buffer = line;
      if (text != nullptr) {
        // OvSplitConfigLine ends an unquoted value at the first blank, so a list is put in quotes.
        ov_engine->registry.line_buffer += list ? "  \"" : "  ";
        ov_engine->registry.line_buffer += text;
        if (list) ov_engine->registry.line_buffer += "\"";
      }
      ov_engine->registry.line_buffer += "\n";
      return ov_engine->registry.line_buffer.c_str();
    }
    case OV_TYPE_CHOICE:
      if (entry->storage == nullptr) return nullptr;
      std::snprintf(line, sizeof line, "%30s  %s\n", entry->name,
                    OvChoiceCurrent(static_cast<OvChoice*>(entry->storage)));
      break;
    case OV_TYPE_SWITCH:
      std::snprintf(line, sizeof line, "%30s %s\n", entry->name, *static_cast<int*>(entry->storage) ? "on" : "off");
      break;
    case OV_TYPE_NAME_CHOICE:
      std::snprintf(line, sizeof line, "%30s  %s\n", entry->name,
                    OvNameChoiceCurrent(static_cast<OvNameChoice*>(entry->storage)));
      break;
    default:
      line[0] = '\0';
      break;
  }
  ov_engine->registry.line_buffer = line;
  return ov_engine->registry.line_buffer.c_str();
}

// ---- checking a setting before it is applied ----

std::string OvParameterChoices(const OvParameter* entry) {
  std::string values;
  auto add = [&values](const char* name) {
    if (!values.empty()) values += ", ";
    values += name;
  };
  if (entry->type == OV_TYPE_CHOICE) {
    for (const OvOption* o = static_cast<const OvChoice*>(entry->storage)->options; o != nullptr && o->name != nullptr; ++o) {
      add(o->name);
    }
  } else if (entry->type == OV_TYPE_NAME_CHOICE) {
    const char* const* names = static_cast<const OvNameChoice*>(entry->storage)->names;
    for (int i = 0; names != nullptr && names[i] != nullptr; ++i) add(names[i]);
  } else if (entry->type == OV_TYPE_SWITCH) {
    values = "on, off (or true, false, yes, no, 1, 0)";
  }
  return values;
}

// Edits (insertions, deletions, changes of a character, case aside) that turn a into b.
static size_t OvEditDistance(const std::string& a, const std::string& b) {
  // Keeps one row of the distance table: row[j] is the cost of turning the part of a read so far
  // into the first j characters of b. It starts as 0, 1, 2 and so on, the insertions needed from
  // empty text.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // Saved before row[j] is overwritten; the next column needs it as its diagonal.
      const size_t above = row[j];
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
      // The cheapest of deleting, inserting and replacing, the last being free for equal letters.
      // For sed and seed the row goes from 0 1 2 3 4 to 1 0 1 2 3, 2 1 0 1 2 and 3 2 1 1 1, so the
      // distance is 1.
      row[j] = std::min(std::min(row[j] + 1, row[j - 1] + 1), diagonal + (same ? 0 : 1));
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string OvNearestParameterNames(const char* name) {
  std::vector<std::pair<size_t, const char*>> ranked;
  for (const OvParameter* entry = ov_engine->registry.registry; entry != nullptr && entry->name != nullptr; ++entry) {
    const std::string given = name != nullptr ? name : "";
    size_t distance = OvEditDistance(given, entry->name);
    // A name cut short (init_max for init_maximum) is as near as one slip.
    if (given.size() >= 3 && distance > 1 && OvEditDistance(given, std::string(entry->name).substr(0, given.size())) == 0) {
      // init_max is four edits from init_maximum but two from init_mean; counted as one, the
      // longer name comes first. Text under three letters gets no such help.
      distance = 1;
    }
    ranked.emplace_back(distance, entry->name);
  }
  // Registry order among names as near as each other.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const std::pair<size_t, const char*>& x, const std::pair<size_t, const char*>& y) { return x.first < y.first; });
  std::string names;
  // The nearest, and those no more than two edits away, at most three.
  for (size_t i = 0; i < ranked.size() && i < 3; ++i) {
    // A nearest name at distance 1 lets in others up to 2; one at distance 5 lets in only those
    // also at 5.
    if (i > 0 && ranked[i].first > std::max<size_t>(ranked[0].first, 2)) break;
    names += (i > 0 ? ", " : "") + std::string(ranked[i].second);
  }
  return names;
}

// Says what is wrong with a setting and changes nothing; empty text means it can be taken. Numbers
// and strings pass here, as OvSetParameterValue stores them even after a warning. The tests must
// be kept in step with those of the setters.
std::string OvSettingFault(const char* name, const char* text) {
  if (text == nullptr) text = "";
  const OvParameter* entry = OvFindParameter(name);
  if (entry == nullptr) {
    const std::string nearest = OvNearestParameterNames(name);
    return "unknown parameter \"" + std::string(name != nullptr ? name : "") + "\"" +
           (nearest.empty() ? std::string() :
            (nearest.find(',') == std::string::npos ? "; the nearest name is " : "; the nearest names are ") + nearest);
  }
  bool taken = true;
  if (entry->type == OV_TYPE_CHOICE) {
    taken = false;
    for (const OvOption* o = static_cast<const OvChoice*>(entry->storage)->options; o != nullptr && o->name != nullptr && !taken; ++o) {
      taken = std::strcmp(o->name, text) == 0;
    }
  } else if (entry->type == OV_TYPE_NAME_CHOICE) {
    taken = false;
    const char* const* names = static_cast<const OvNameChoice*>(entry->storage)->names;
    for (int i = 0; names != nullptr && names[i] != nullptr && !taken; ++i) taken = std::strcmp(names[i], text) == 0;
  } else if (entry->type == OV_TYPE_SWITCH) {
    std::string lower(text);
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    taken = OvSwitchWord(lower, 1) || OvSwitchWord(lower, 0);
  }
  if (taken) return std::string();
  const std::string values = OvParameterChoices(entry);
  return "parameter " + std::string(entry->name) + " does not take the value \"" + text + "\"; " +
         (values.empty() ? std::string("it has no values") : "its values are " + values);
}
