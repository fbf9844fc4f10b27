// docs/parameters.md against the registry with the host's table merged: names, order, types, defaults, options.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "gateway/gateway.h"
#include "params/registry.h"

#ifndef OVELO_SOURCE_DIR
#error "OVELO_SOURCE_DIR must name the source tree, which holds docs/parameters.md"
#endif

namespace {

// Checks a Markdown parameter table against the live parameter registry and reports each mismatch
// as a line of text. The document is loaded into one string, ReadReference turns that string into
// rows plus reading problems, and Differences compares both with the registry in ov_engine.
// Because the parser takes a string and not a path, the second test can feed it edited copies of
// the real document and check that the reports are worded as expected. The registry is shared by
// both tests, so the host's table must be registered before any comparison.
const char* const reference_path = OVELO_SOURCE_DIR "/docs/parameters.md";
// The whole line must equal this text, so a change to the spacing or a column title makes the
// table count as absent.
const char* const table_heading = "| Name | Type | Default | Allowed values | Meaning |";

// One table row with the code marks already removed. The fifth cell is not kept, and the fourth
// only as parsed options.
struct DocumentedParameter {
  int line;
  std::string name;
  std::string type;
  std::string default_text;
  std::vector<std::string> options;  // filled for choices and name choices only
};

// A row goes either into rows or into problems, not both. An unreadable row is therefore also
// missing from rows, and its parameter is usually reported a second time as not documented.
struct Reference {
  std::vector<DocumentedParameter> rows;
  std::vector<std::string> problems;  // rows that could not be read
};

// Strips spaces only, not tabs. The early return for blank text is needed because substr throws
// when its start is npos.
std::string Trim(const std::string& text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// `value` gives value; anything else is not a code cell.
bool Unquote(const std::string& cell, std::string* value) {
  // The size test keeps a lone backtick from passing as both the opening and the closing mark.
  if (cell.size() < 2 || cell.front() != '`' || cell.back() != '`') return false;
  *value = cell.substr(1, cell.size() - 2);
  // The value has been written by now even when the result is false, so callers must test the
  // result before they use it. An inner backtick, as in `a` `b`, means more than one code span.
  return value->find('`') == std::string::npos;
}

// For these types the fourth cell must be a list of options; for other types that cell is not
// checked.
bool IsChoiceType(const std::string& type) { return type == "choice" || type == "name choice"; }

// Formats options for messages: uniform and gaussian give [uniform, gaussian], and an empty list
// gives [].
std::string Quoted(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return "[" + text + "]";
}

// The rows of the one table that starts with the fixed heading.
Reference ReadReference(const std::string& document) {
  Reference reference;
  std::istringstream lines(document);
  std::string line;
  int number = 0;
  bool in_table = false;
  bool found = false;
  while (std::getline(lines, line)) {
    ++number;
    // getline leaves the carriage return of a CRLF file in place, and with it the heading would
    // not compare equal.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!in_table) {
      if (line == table_heading) {
        // A second table is reported, yet its rows are still read and compared like those of the
        // first.
        if (found) reference.problems.push_back("line " + std::to_string(number) + ": a second parameter table");
        found = true;
        in_table = true;
        // Consumes the separator line under the heading without looking at it; parsed as a row it
        // would fail for lack of a code-form name. The extra count keeps later line numbers right.
        if (!std::getline(lines, line)) break;
        ++number;
      }
      continue;
    }
    // The first line that does not begin with a bar ends the table. Later lines are ignored unless
    // the heading appears again.
    if (line.empty() || line[0] != '|') {
      in_table = false;
      continue;
    }
    std::vector<std::string> cells;
    // Starting at 1 skips the leading bar, so each further bar closes one cell. A bar inside a
    // cell's text would split that cell too.
    std::size_t start = 1;
    for (std::size_t bar = line.find('|', start); bar != std::string::npos; bar = line.find('|', start)) {
      cells.push_back(Trim(line.substr(start, bar - start)));
      start = bar + 1;
    }
    std::string where = "line " + std::to_string(number) + ": ";
    // After the loop, start is just past the last bar, so any text left there means that the row
    // lacks its closing bar.
    if (cells.size() != 5 || !Trim(line.substr(start)).empty()) {
      reference.problems.push_back(where + "a row needs exactly five cells, it has " + std::to_string(cells.size()));
      continue;
    }
    DocumentedParameter row;
    row.line = number;
    row.type = cells[1];
    if (!Unquote(cells[0], &row.name)) {
      reference.problems.push_back(where + "the name must be written `name`, not " + cells[0]);
      continue;
    }
    // An empty cell leaves default_text empty, which matches a parameter whose registry text is
    // empty.
    if (!cells[2].empty() && !Unquote(cells[2], &row.default_text)) {
      reference.problems.push_back(where + "the default of " + row.name + " must be written `value` or left empty");
      continue;
    }
    if (IsChoiceType(row.type)) {
      // The added comma lets the last option end like the others: `a`, `b` becomes `a`, `b`, and
      // yields a and b. An empty cell yields one empty piece, which Unquote rejects.
      std::string list = cells[3] + ",";
      bool readable = true;
      for (std::size_t comma = list.find(','), from = 0; comma != std::string::npos;
           from = comma + 1, comma = list.find(',', from)) {
        std::string option;
        if (!Unquote(Trim(list.substr(from, comma - from)), &option)) readable = false;
        row.options.push_back(option);
      }
      if (!readable) {
        reference.problems.push_back(where + "the options of " + row.name + " must be written `a`, `b`, ...");
        continue;
      }
    }
    reference.rows.push_back(row);
  }
  if (!found) reference.problems.push_back(std::string("no table headed ") + table_heading);
  return reference;
}

// Maps a registry type to the exact word used in the Type column. A type without a case here gives
// "unknown", so its row is reported as a mismatch.
const char* TypeWord(int type) {
  switch (type) {
    case OV_TYPE_INT: return "int";
    case OV_TYPE_DOUBLE: return "double";
    case OV_TYPE_STRING: return "text";
    case OV_TYPE_CHOICE: return "choice";
    case OV_TYPE_SWITCH: return "switch";
    case OV_TYPE_NAME_CHOICE: return "name choice";
  }
  return "unknown";
}

// Both kinds of list end at a null name, but they hang off different structs, so the type must be
// tested before storage is cast. Other types give an empty list, matching the empty options of
// their rows.
std::vector<std::string> RegisteredOptions(const OvParameter& entry) {
  std::vector<std::string> names;
  if (entry.type == OV_TYPE_CHOICE) {
    const OvChoice* choice = static_cast<const OvChoice*>(entry.storage);
    for (int i = 0; choice->options[i].name != nullptr; ++i) names.push_back(choice->options[i].name);
  } else if (entry.type == OV_TYPE_NAME_CHOICE) {
    const OvNameChoice* choice = static_cast<const OvNameChoice*>(entry.storage);
    for (int i = 0; choice->names != nullptr && choice->names[i] != nullptr; ++i) names.push_back(choice->names[i]);
  }
  return names;
}

// Every way in which the document and the current registry disagree, one text each.
std::vector<std::string> Differences(const Reference& reference) {
  std::vector<std::string> differences = reference.problems;
  // The pointers lead into reference.rows, which stays unchanged for the whole call.
  std::map<std::string, const DocumentedParameter*> documented;
  for (const DocumentedParameter& row : reference.rows) {
    std::string where = "line " + std::to_string(row.line) + ": ";
    // emplace keeps the first row of a name, so the checks below use that one and a repeated row
    // is only named as a duplicate.
    if (!documented.emplace(row.name, &row).second) differences.push_back(where + row.name + " is documented twice");
    if (OvFindParameter(row.name.c_str()) == nullptr)
      differences.push_back(where + row.name + " is documented but the registry has no such parameter");
  }
  std::vector<std::string> registered_order;
  // The registry array ends at an entry whose name is null.
  for (int i = 0; ov_engine->registry.registry[i].name != nullptr; ++i) {
    const OvParameter& entry = ov_engine->registry.registry[i];
    registered_order.push_back(entry.name);
    auto found = documented.find(entry.name);
    if (found == documented.end()) {
      differences.push_back(std::string(entry.name) + " (registry entry " + std::to_string(i + 1) + ") is not documented");
      continue;
    }
    const DocumentedParameter& row = *found->second;
    std::string where = "line " + std::to_string(row.line) + ": " + row.name + ": ";
    if (row.type != TypeWord(entry.type))
      differences.push_back(where + "type is " + TypeWord(entry.type) + " in the registry, " + row.type + " in the document");
    // Defaults are compared as text and not as numbers, so 10 and 10.0 count as different.
    std::string value = OvParameterText(&entry);
    if (row.default_text != value)
      differences.push_back(where + "default is '" + value + "' in the registry, '" + row.default_text + "' in the document");
    std::vector<std::string> options = RegisteredOptions(entry);
    if (row.options != options)
      differences.push_back(where + "options are " + Quoted(options) + " in the registry, " + Quoted(row.options) + " in the document");
  }
  // Order: the registered rows of the document must come in registry order.
  std::vector<std::string> documented_order;
  // Unregistered names are left out here, since they were reported above and would shift all the
  // rows after them.
  for (const DocumentedParameter& row : reference.rows)
    if (OvFindParameter(row.name.c_str()) != nullptr) documented_order.push_back(row.name);
  // With unequal counts, a single missing or repeated row would put every later position out of
  // step and bury the real cause, so positions are compared only when the counts agree.
  if (documented_order != registered_order && documented_order.size() == registered_order.size()) {
    for (std::size_t i = 0; i < registered_order.size(); ++i)
      if (documented_order[i] != registered_order[i])
        differences.push_back("row " + std::to_string(i + 1) + " of the table is " + documented_order[i] +
                              ", registry entry " + std::to_string(i + 1) + " is " + registered_order[i]);
  }
  return differences;
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& text : texts) all += "\n  " + text;
  return all;
}

// The gateway adds its table before the first run; the reference describes the registry after that.
void RegisterHostTable() {
  // The flag lasts for the whole process, so either test can run first or alone and the table is
  // still registered once.
  static bool registered = false;
  if (!registered) OvRegisterParameters(host_parameters);
  registered = true;
}

std::string ReadDocument() {
  std::ifstream file(reference_path);
  std::stringstream text;
  text << file.rdbuf();
  // The stream tests false when the file could not be opened. The callers treat that and an empty
  // file alike, as unreadable.
  return file ? text.str() : std::string();
}

TEST(ParameterReference, DocumentMatchesTheRegistryWithTheHostTable) {
  RegisterHostTable();
  std::string document = ReadDocument();
  ASSERT_FALSE(document.empty()) << "cannot read " << reference_path;
  Reference reference = ReadReference(document);
  std::vector<std::string> differences = Differences(reference);
  EXPECT_TRUE(differences.empty()) << reference_path << " disagrees with the registry:" << Joined(differences);
  // The host's additions are part of what is compared.
  EXPECT_NE(OvFindParameter("mutation_rate_constrained"), nullptr);
  EXPECT_EQ(reference.rows.size(), static_cast<std::size_t>(OvParameterCount(ov_engine->registry.registry)));
}

// Each edit of the real document is a drift the comparison must name.
TEST(ParameterReference, EveryKindOfDriftIsNamed) {
  RegisterHostTable();
  const std::string document = ReadDocument();
  ASSERT_FALSE(document.empty()) << "cannot read " << reference_path;
  // The cases below count differences exactly, so the unedited document must start with none.
  ASSERT_TRUE(Differences(ReadReference(document)).empty());

  // Builds an edit that changes the first occurrence only. The strings are captured by value
  // because the arguments are gone by the time the edit runs.
  auto replace = [](const std::string& from, const std::string& to) {
    return [from, to](std::string* text) {
      std::size_t at = text->find(from);
      if (at == std::string::npos) return false;
      text->replace(at, from.size(), to);
      return true;
    };
  };
  // Finds a line by its beginning and returns its position and its size with the newline. The
  // leading newline in the search keeps the text from matching in the middle of a line. For
  // "\nab\n" the result is position 1 and size 3.
  auto line_of = [](const std::string& text, const std::string& start) -> std::pair<std::size_t, std::size_t> {
    std::size_t at = text.find("\n" + start);
    if (at == std::string::npos) return {std::string::npos, 0};
    std::size_t end = text.find('\n', at + 1);
    return {at + 1, end - at};
  };
  // The name is used in messages and also picks out the cases that expect two differences, so
  // renaming one of those means changing the test in the loop as well.
  struct Case {
    const char* what;
    std::function<bool(std::string*)> edit;
    const char* expected;  // a text the only difference must hold
  } cases[] = {
      {"default", replace("| `population` | int | `20` |", "| `population` | int | `30` |"),
       "population: default is '20' in the registry, '30' in the document"},
      {"double default in another form", replace("| `annealing_temperature` | double | `10` |",
                                                 "| `annealing_temperature` | double | `10.0` |"),
       "annealing_temperature: default is '10' in the registry, '10.0' in the document"},
      {"type", replace("| `seed` | int |", "| `seed` | double |"), "seed: type is int in the registry, double"},
      {"name choice taken for a choice", replace("| `datatype` | name choice |", "| `datatype` | choice |"),
       "datatype: type is name choice in the registry, choice"},
      {"host option left out", replace(", `npoint`, `arithmetic` |", ", `npoint` |"),
       "crossover: options are [uniform, onepoint, twopoint, npoint, arithmetic] in the registry, "
       "[uniform, onepoint, twopoint, npoint] in the document"},
      {"options out of order", replace("| `init` | choice | `uniform` | `uniform`, `gaussian` |",
                                       "| `init` | choice | `uniform` | `gaussian`, `uniform` |"),
       "init: options are [uniform, gaussian] in the registry, [gaussian, uniform]"},
      {"unknown option", replace("`per_chromosome`, `per_gene` | Rate type of `step`",
                                 "`per_chromosome`, `per_gene`, `per_bit` | Rate type of `step`"),
       "mutation_rate_type_step: options are"},
      {"text default", replace("`output.ovl`", "`out.ovl`"), "output_file: default is 'output.ovl' in the registry, 'out.ovl'"},
      {"switch default", replace("| `elitism` | switch | `on` |", "| `elitism` | switch | `off` |"),
       "elitism: default is 'on' in the registry, 'off'"},
      {"unregistered parameter",
       [&](std::string* text) {
         auto [at, size] = line_of(*text, "| `seed` |");
         if (at == std::string::npos) return false;
         // The new row does not disturb the order check, which skips names the registry lacks.
         text->insert(at, "| `random_seed` | int | `0` | any integer | Not a parameter |\n");
         (void)size;
         return true;
       },
       "random_seed is documented but the registry has no such parameter"},
      {"host parameter left out",
       [&](std::string* text) {
         auto [at, size] = line_of(*text, "| `mutation_rate_constrained` |");
         if (at == std::string::npos) return false;
         // The size includes the newline, so no blank line is left behind to end the table early.
         text->erase(at, size);
         return true;
       },
       "mutation_rate_constrained (registry entry 88) is not documented"},
      {"row given twice",
       [&](std::string* text) {
         auto [at, size] = line_of(*text, "| `length` |");
         if (at == std::string::npos) return false;
         text->insert(at, text->substr(at, size));
         return true;
       },
       "length is documented twice"},
      {"malformed row", replace("| `bias` | double | `0` | any number |", "| `bias` | double | `0` |"),
       "a row needs exactly five cells, it has 4"},
      {"name not in code form", replace("| `length` | int |", "| length | int |"), "the name must be written `name`"},
  };
  for (const Case& c : cases) {
    std::string edited = document;
    // An edit returns false when its text is missing, so a reworded document fails here instead of
    // being compared unedited.
    ASSERT_TRUE(c.edit(&edited)) << c.what << ": the document no longer holds the text this case edits";
    std::vector<std::string> differences = Differences(ReadReference(edited));
    // Requiring exactly one difference also proves that an edit sets off no unrelated reports.
    // Reading problems come first in the list, which is why index 0 is also right for the
    // two-difference cases.
    bool named = differences.size() == 1 && differences[0].find(c.expected) != std::string::npos;
    // A malformed row also leaves its parameter undocumented.
    if (std::string(c.what) == "malformed row" || std::string(c.what) == "name not in code form")
      named = differences.size() == 2 && differences[0].find(c.expected) != std::string::npos;
    EXPECT_TRUE(named) << c.what << ": expected one difference holding \"" << c.expected << "\", got"
                       << Joined(differences);
  }

  // Two rows swapped: both places are named.
  std::string swapped = document;
  auto [first, first_size] = line_of(swapped, "| `init_mean` |");
  auto [second, second_size] = line_of(swapped, "| `init_sd` |");
  ASSERT_NE(first, std::string::npos);
  // The swap works only if the two rows are adjacent, and this also fails when the second row is
  // not found.
  ASSERT_EQ(second, first + first_size);
  std::string row = swapped.substr(first, first_size);
  swapped.erase(first, first_size);
  // After the erase the second row begins at first, so its end is first + second_size. With first
  // 100 and sizes 40 and 30, the second row moves from 140 to 100 and the saved row goes in at
  // 130.
  swapped.insert(first + second_size, row);
  std::vector<std::string> differences = Differences(ReadReference(swapped));
  // Each row is still correct under its own name and the counts are equal, so only the position
  // check reports anything.
  ASSERT_EQ(differences.size(), 2u) << Joined(differences);
  EXPECT_EQ(differences[0], "row 24 of the table is init_sd, registry entry 24 is init_mean");
  EXPECT_EQ(differences[1], "row 25 of the table is init_mean, registry entry 25 is init_sd");

  // A document without the table says so rather than passing on nothing.
  std::vector<std::string> empty = Differences(ReadReference("# Parameters\n\nnone yet\n"));
  // Stops the test before empty[0] is read from an empty list. The missing heading comes first
  // because reading problems precede the undocumented parameters.
  ASSERT_FALSE(empty.empty());
  EXPECT_NE(empty[0].find("no table headed"), std::string::npos) << Joined(empty);
}

}  // namespace
