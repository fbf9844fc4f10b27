// Parameter registry: conversions, switches, choices, on-change actions, registration, argument vectors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actions.h"
#include "params/parameters.h"
#include "params/registry.h"
#include "params/settings.h"
#include "support.h"

using ovtest::Warnings;
using ovtest::WarningCapture;

// Each test starts from the registry as loaded, whatever the one before registered.
class Registry : public ::testing::Test {
 protected:
  // gtest runs TearDown even when a failed ASSERT_ leaves the body early, whereas the resets
  // written at the end of a test body are skipped in that case.
  void TearDown() override { OvRestoreDefaults(); }
};

// The order counts as well as the number. With 86 built-in entries at indices 0 to 85, the first
// entry a host appends lands at 86, which the registration test below relies on.
TEST_F(Registry, BuiltinTableHas86EntriesInOrder) {
  EXPECT_EQ(OvParameterCount(ov_engine->registry.builtin.data()), 86);
  EXPECT_STREQ(ov_engine->registry.builtin.data()[0].name, "alphabet_size");
  EXPECT_STREQ(ov_engine->registry.builtin.data()[49].name, "output_file");
  EXPECT_STREQ(ov_engine->registry.builtin.data()[81].name, "stop_diversity_convergence");
  // The bounds come last, after every parameter an existing file lists.
  EXPECT_STREQ(ov_engine->registry.builtin.data()[82].name, "lower_bounds");
  EXPECT_STREQ(ov_engine->registry.builtin.data()[83].name, "upper_bounds");
  EXPECT_STREQ(ov_engine->registry.builtin.data()[84].name, "whole_genes");
  EXPECT_STREQ(ov_engine->registry.builtin.data()[85].name, "threads");
  EXPECT_EQ(OvFindParameter("Population"), nullptr);  // names compare exactly
  EXPECT_STREQ(OvParameterValueText("crossover"), "onepoint");
  EXPECT_STREQ(OvParameterValueText("datatype"), "bit");
  EXPECT_STREQ(OvParameterValueText("output_file"), "output.ovl");
  EXPECT_STREQ(OvParameterValueText("annealing_decay"), "0.95");
}

// The conversion is atoi's or atof's; a text that is not wholly the number it gave is named in
// a warning with the value used. White space around the number (a file's line end included) is
// not part of it. Switches and choices have their own warnings and get no number warning.
TEST_F(Registry, NumbersConvertLikeAtoiAndAtofAndSayWhenTheTextWasMore) {
  // One row is one call of OvSetParameter. The expected text is the value read back from storage,
  // not the text passed in, so "1e3" gives 1 for an integer parameter but 1000 for a double. The
  // rows are not independent: a refused value leaves what was set before it, so the elitism row
  // "2" expects the "on" stored by the row "1" above it.
  struct Case {
    const char* name;
    const char* text;
    const char* expected;
    const char* warning;  // null: none
  } cases[] = {
      {"population", "12abc", "12", "Parameter population value [12abc] is not an integer; 12 is used"},
      {"population", "abc", "0", "Parameter population value [abc] is not an integer; 0 is used"},
      {"population", "1e3", "1", "Parameter population value [1e3] is not an integer; 1 is used"},
      {"population", "2.9", "2", "Parameter population value [2.9] is not an integer; 2 is used"},
      {"population", "", "0", "Parameter population value [] is not an integer; 0 is used"},
      {"population", "  ", "0", "Parameter population value [  ] is not an integer; 0 is used"},
      {"population", "  -7", "-7", nullptr},
      {"population", "+30 \t", "30", nullptr},
      {"population", "30\r\n", "30", nullptr},
      {"bias", "2.5xyz", "2.5", "Parameter bias value [2.5xyz] is not a number; 2.5 is used"},
      {"bias", "0,05", "0", "Parameter bias value [0,05] is not a number; 0 is used"},
      {"bias", "nonsense", "0", "Parameter bias value [nonsense] is not a number; 0 is used"},
      {"bias", "1e3", "1000", nullptr},
      {"bias", " -0.25\r", "-0.25", nullptr},
      {"elitism", "0", "off", nullptr},
      {"elitism", "1", "on", nullptr},
      {"elitism", "2", "on", "Switch [elitism] given value [2]; use \"on\" or \"off\""},
      {"crossover", "2", "onepoint",
       "Action [crossover]: unrecognised option [2] ignored; the options are uniform, onepoint, twopoint, npoint"},
  };
  // Starts from a known "on", so that the row "0" has to make a real change to read back as "off".
  OvSetParameter("elitism", "on");
  for (const Case& c : cases) {
    // Declared inside the loop so that each row is compared with its own warnings only.
    WarningCapture capture;
    // The result says that the name was found, not that the value was taken: the rows where
    // elitism and crossover refuse "2" return 1 as well.
    ASSERT_EQ(OvSetParameter(c.name, c.text), 1);
    EXPECT_STREQ(OvParameterValueText(c.name), c.expected) << c.name << " <- " << c.text;
    std::vector<std::string> expected;
    if (c.warning != nullptr) expected.push_back(c.warning);
    // Comparing the whole list also fails on an extra warning, and for rows with a null warning it
    // demands that there be none.
    EXPECT_EQ(Warnings(), expected) << c.name << " <- " << c.text;
  }
  OvSetParameter("population", "20");
  OvSetParameter("bias", "0");
}

TEST_F(Registry, UnknownNameChangesNothing) {
  // An unknown name gives 0, in contrast to the 1 that a known name gives even when its value is
  // refused.
  EXPECT_EQ(OvSetParameter("no_such_parameter", "1"), 0);
  EXPECT_EQ(OvSetParameter("", "1"), 0);
}

TEST_F(Registry, SwitchesIgnoreCaseAndWarnInLowerCase) {
  WarningCapture capture;
  OvSetParameter("elitism", "No");
  EXPECT_EQ(OvParams.elitism, 0);
  OvSetParameter("elitism", "TRUE");
  EXPECT_EQ(OvParams.elitism, 1);
  OvSetParameter("elitism", "OFF");
  EXPECT_EQ(OvParams.elitism, 0);
  OvSetParameter("elitism", "YES");
  EXPECT_EQ(OvParams.elitism, 1);
  // 1 and 0, as a host's logical true and false arrive.
  OvSetParameter("elitism", "0");
  EXPECT_EQ(OvParams.elitism, 0);
  OvSetParameter("elitism", "1");
  EXPECT_EQ(OvParams.elitism, 1);
  EXPECT_TRUE(Warnings().empty());
  // A switch does not treat every nonzero number as true: "-1" is refused just as a stray word is.
  OvSetParameter("elitism", "-1");
  OvSetParameter("elitism", "MaYbE");
  // Still 1 from the last accepted value, since neither refused text altered the switch.
  EXPECT_EQ(OvParams.elitism, 1);
  ASSERT_EQ(Warnings().size(), 2u);
  EXPECT_EQ(Warnings()[0], "Switch [elitism] given value [-1]; use \"on\" or \"off\"");
  // The warning quotes the lowered text, so "MaYbE" comes back as "maybe". The choice warnings in
  // the tests below quote the text exactly as given.
  EXPECT_EQ(Warnings()[1], "Switch [elitism] given value [maybe]; use \"on\" or \"off\"");
}

TEST_F(Registry, ChoiceStoresTheOptionFunctionIntoItsSlot) {
  WarningCapture capture;
  OvSetParameter("selection", "tournament");
  EXPECT_STREQ(OvParameterValueText("selection"), "tournament");
  // Setting a choice does two things: it records which option is current, and it writes that
  // option's function into the action slot the program calls through. Tournament is the fourth
  // option in the list, hence index 3. OV_FN brings the typed slot to the common pointer type held
  // in the option table, so the two can be compared.
  EXPECT_EQ(OV_FN(OvActions.selection_op), OvParams.selection.options[3].function);
  OvSetParameter("selection", "Roulette");
  // Option names compare exactly, unlike switch values, so "Roulette" does not match "roulette"
  // and the earlier selection stands.
  EXPECT_STREQ(OvParameterValueText("selection"), "tournament");
  ASSERT_EQ(Warnings().size(), 1u);
  EXPECT_EQ(Warnings()[0],
            "Action [selection]: unrecognised option [Roulette] ignored; the options are roulette, integral, uniform, "
            "tournament");
  OvSetParameter("selection", "roulette");
  // Going back to roulette must restore the same function that the default actions hold, not
  // merely the option's name.
  EXPECT_EQ(OV_FN(OvActions.selection_op), OV_FN(OvDefaultActions.selection_op));
}

TEST_F(Registry, NameChoiceRejectsOtherCase) {
  WarningCapture capture;
  OvSetParameter("datatype", "Real");
  EXPECT_STREQ(OvParameterValueText("datatype"), "bit");
  // Stops the test before Warnings()[0] is read from an empty list.
  ASSERT_FALSE(Warnings().empty());
  EXPECT_EQ(Warnings()[0],
            "Choice [datatype] given invalid value [Real] (ignored); the values are bit, integer, unsigned_integer, "
            "real, symbol, native_char, native_unsigned_char, native_short, native_unsigned_short, native_int, "
            "native_unsigned_int, native_float, native_double");
}

// What a host is told before a run about a setting it would refuse: a name with the nearest names,
// a value with the values the parameter takes; nothing for a setting that is taken.
TEST_F(Registry, SettingFaultsNameTheNearestNamesAndTheValuesTaken) {
  // An empty fault means the setting is taken. Case matters differently by type: "OFF" passes for
  // a switch, while "Real" is refused for a choice of names. A wrongly cased parameter name such
  // as "Population" counts as unknown but still finds its nearest name.
  const struct {
    const char* name;
    const char* text;
    const char* fault;
  } cases[] = {
      {"population", "30", ""},
      {"population", "abc", ""},  // numbers are read as they always were
      {"elitism", "OFF", ""},
      {"elitism", "0", ""},
      {"datatype", "native_double", ""},
      {"normalisation", "reverse", ""},
      {"populaton", "30", "unknown parameter \"populaton\"; the nearest name is population"},
      {"Population", "30", "unknown parameter \"Population\"; the nearest name is population"},
      {"mutation_rat", "1",
       "unknown parameter \"mutation_rat\"; the nearest names are mutation_rate, mutation_rate_invert, "
       "mutation_rate_reinit"},
      {"init_max", "1", "unknown parameter \"init_max\"; the nearest names are init_maximum, init_mean"},
      {"normalisation", "minimise",
       "parameter normalisation does not take the value \"minimise\"; its values are direct, reverse, invert, scale, "
       "reverse_scale, mean_scale, reverse_mean_scale, rank_linear, reverse_rank_linear, rank_geometric, "
       "reverse_rank_geometric"},
      {"elitism", "maybe",
       "parameter elitism does not take the value \"maybe\"; its values are on, off (or true, false, yes, no, 1, 0)"},
      {"datatype", "Real",
       "parameter datatype does not take the value \"Real\"; its values are bit, integer, unsigned_integer, real, "
       "symbol, native_char, native_unsigned_char, native_short, native_unsigned_short, native_int, "
       "native_unsigned_int, native_float, native_double"},
  };
  for (const auto& c : cases) EXPECT_EQ(OvSettingFault(c.name, c.text), c.fault) << c.name << " " << c.text;
}

static int change_calls = 0;
// Stands as the on-change action of every entry in test_table, so one counter covers all of them.
static int CountChange(OvParameter*) {
  ++change_calls;
  return 0;
}
static int test_switch_value = 0;
static int test_int_value = 0;
static const char* const test_names[] = {"alpha", "beta", nullptr};
static OvNameChoice test_name_choice = {0, test_names};
static OvNameChoice empty_name_choice = {0, nullptr};
// The entries hold addresses of the variables above, and setting a parameter writes through them,
// so those variables must outlive the registration; static storage gives that. The table ends with
// an entry whose name is null, and test_names ends with a null pointer in the same way.
// empty_name_choice has no list at all, which is a separate case from a list without a match.
static OvParameter test_table[] = {
    {"test_switch", &test_switch_value, CountChange, OV_TYPE_SWITCH},
    {"test_int", &test_int_value, CountChange, OV_TYPE_INT},
    {"test_names", &test_name_choice, CountChange, OV_TYPE_NAME_CHOICE},
    {"test_no_names", &empty_name_choice, CountChange, OV_TYPE_NAME_CHOICE},
    {nullptr, nullptr, nullptr, 0},
};

TEST_F(Registry, OnChangeRunsAfterEveryAttemptEvenRejected) {
  WarningCapture capture;
  OvRegisterParameters(test_table);
  change_calls = 0;
  OvSetParameter("test_switch", "on");
  OvSetParameter("test_switch", "sideways");
  OvSetParameter("test_names", "gamma");
  OvSetParameter("test_names", "beta");
  OvSetParameter("test_no_names", "x");
  // Five calls for five attempts, of which only "on" and "beta" are accepted. "sideways", "gamma"
  // and "x" are refused, each with one warning, and still run the action.
  EXPECT_EQ(change_calls, 5);
  EXPECT_EQ(test_switch_value, 1);
  EXPECT_STREQ(OvParameterValueText("test_names"), "beta");
  ASSERT_EQ(Warnings().size(), 3u);
  EXPECT_EQ(Warnings()[1], "Choice [test_names] given invalid value [gamma] (ignored); the values are alpha, beta");
  EXPECT_EQ(Warnings()[2], "Choice [test_no_names] has no available options; ignoring attempt to set");
}

static int HostCrossover(OvChromosome*, OvChromosome*) { return 0; }
static int HostMutation(OvChromosome*, int) { return 0; }
static int OtherHostCrossover(OvChromosome*, OvChromosome*) { return 1; }
// The two operators have different signatures, so OV_FN converts them to the one pointer type an
// option can hold. Code that calls through a slot has to use the function's real type again.
static OvOption host_crossover_options[] = {{"arithmetic", OV_FN(HostCrossover)}, {nullptr, nullptr}};
static OvOption host_mutation_options[] = {{"constrained", OV_FN(HostMutation)}, {nullptr, nullptr}};
static OvChoice host_crossover = {0, nullptr, host_crossover_options};
static OvChoice host_mutation = {0, nullptr, host_mutation_options};
static double host_crossover_rate = 0.0;
static double host_mutation_rate = 1.0;
// Mixes both outcomes of registration. "crossover" and "mutation" already exist as choices, so
// their options are merged into the built-in entries; the two rates are new names and are
// appended.
static OvParameter host_table[] = {
    {"crossover", &host_crossover, nullptr, OV_TYPE_CHOICE},
    {"crossover_rate_arithmetic", &host_crossover_rate, nullptr, OV_TYPE_DOUBLE},
    {"mutation", &host_mutation, nullptr, OV_TYPE_CHOICE},
    {"mutation_rate_constrained", &host_mutation_rate, nullptr, OV_TYPE_DOUBLE},
    {nullptr, nullptr, nullptr, 0},
};

// Walks the options up to the entry with a null name. The parameter must exist and must be a
// choice: the lookup result is dereferenced unchecked, and the cast of its storage is not checked
// against the type.
static std::vector<std::string> OptionNames(const char* parameter) {
  std::vector<std::string> names;
  const OvChoice* choice = static_cast<const OvChoice*>(OvFindParameter(parameter)->storage);
  for (int i = 0; choice->options[i].name != nullptr; ++i) names.push_back(choice->options[i].name);
  return names;
}

TEST_F(Registry, RegistrationMergesOptionsAndWarnsOnConflicts) {
  WarningCapture capture;
  int before = OvParameterCount(ov_engine->registry.registry);
  OvRegisterParameters(host_table);
  // Taken after the first registration, which had to add options, so the second call below is the
  // one that changes nothing.
  const OvOption* first_list = static_cast<const OvChoice*>(OvFindParameter("crossover")->storage)->options;
  OvRegisterParameters(host_table);
  // Two more entries, not four or eight: the choices merge into existing entries, and the second
  // call appends nothing.
  EXPECT_EQ(OvParameterCount(ov_engine->registry.registry), before + 2);
  // An unchanged merge keeps the list it has rather than growing memory on every call.
  EXPECT_EQ(static_cast<const OvChoice*>(OvFindParameter("crossover")->storage)->options, first_list);
  EXPECT_EQ(OptionNames("crossover"),
            (std::vector<std::string>{"uniform", "onepoint", "twopoint", "npoint", "arithmetic"}));
  EXPECT_EQ(OptionNames("mutation"),
            (std::vector<std::string>{"invert", "reinit", "step", "uniform", "gaussian", "constrained"}));
  // Both warnings come from the second call. Repeating a choice is silent because it can be
  // merged, while a double that is already registered cannot be extended.
  ASSERT_EQ(Warnings().size(), 2u);
  EXPECT_EQ(Warnings()[0], "Can't re-register parameter <crossover_rate_arithmetic>; not an extendible type");
  EXPECT_EQ(Warnings()[1], "Can't re-register parameter <mutation_rate_constrained>; not an extendible type");
  // Appended entries follow the built-in ones, in the order added.
  EXPECT_STREQ(ov_engine->registry.registry[86].name, "crossover_rate_arithmetic");
  EXPECT_STREQ(ov_engine->registry.registry[87].name, "mutation_rate_constrained");
  // The registered double keeps its storage; setting goes to the host's variable.
  OvSetParameter("crossover_rate_arithmetic", "0.25");
  EXPECT_DOUBLE_EQ(host_crossover_rate, 0.25);
  // Index and slot are untouched by a merge.
  EXPECT_STREQ(OvParameterValueText("crossover"), "onepoint");
}

TEST_F(Registry, SameNamedOptionIsReplacedInPlace) {
  // Static, as a registered entry may be used through its pointers after this block, up to the
  // restore in TearDown.
  static OvOption replacement[] = {{"arithmetic", OV_FN(OtherHostCrossover)}, {nullptr, nullptr}};
  static OvChoice choice = {0, nullptr, replacement};
  static OvParameter table[] = {{"crossover", &choice, nullptr, OV_TYPE_CHOICE}, {nullptr, nullptr, nullptr, 0}};
  // Registered first so that "arithmetic" already exists when the second table offers another
  // function under that name.
  OvRegisterParameters(host_table);
  OvRegisterParameters(table);
  std::vector<std::string> names = OptionNames("crossover");
  EXPECT_EQ(names.size(), 5u);
  const OvChoice* merged = static_cast<const OvChoice*>(OvFindParameter("crossover")->storage);
  // The built-in options uniform, onepoint, twopoint and npoint take indices 0 to 3, so
  // "arithmetic" sits at 4. It keeps that position and only its function changes; the size of 5
  // shows that no second entry was added.
  EXPECT_EQ(merged->options[4].function, OV_FN(OtherHostCrossover));
  OvRegisterParameters(host_table);
}

TEST_F(Registry, ChoiceOverAnotherTypeKeepsTheOriginal) {
  WarningCapture capture;
  static OvChoice choice = {0, nullptr, host_crossover_options};
  static OvParameter table[] = {{"bias", &choice, nullptr, OV_TYPE_CHOICE}, {nullptr, nullptr, nullptr, 0}};
  // Set before the clashing registration, so that reading 0.5 back afterwards shows the entry
  // still uses its original double and not the choice's storage.
  OvSetParameter("bias", "0.5");
  OvRegisterParameters(table);
  ASSERT_EQ(Warnings().size(), 1u);
  EXPECT_EQ(Warnings()[0], "Can't re-register parameter <bias>; type has changed");
  EXPECT_EQ(OvFindParameter("bias")->type, OV_TYPE_DOUBLE);
  EXPECT_STREQ(OvParameterValueText("bias"), "0.5");
  OvSetParameter("bias", "0");
}

// The name is right-aligned to end at column 30: 20 spaces and the 10 letters of "population", or
// 23 and the 7 of "elitism". Two spaces then separate the value, but only one for a switch. The
// expected values are the loaded defaults.
TEST_F(Registry, SettingLines) {
  struct Case {
    const char* name;
    std::string line;
  } cases[] = {
      {"population", std::string(20, ' ') + "population  20\n"},
      {"elitism", std::string(23, ' ') + "elitism on\n"},
      {"crossover_rate", std::string(16, ' ') + "crossover_rate  1\n"},
      {"crossover", std::string(21, ' ') + "crossover  onepoint\n"},
      {"datatype", std::string(22, ' ') + "datatype  bit\n"},
      {"output_file", std::string(19, ' ') + "output_file  output.ovl\n"},
      {"report_banner", std::string(17, ' ') + "report_banner on\n"},
      {"autoseed", std::string(22, ' ') + "autoseed off\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OvParameterSettingLine(OvFindParameter(c.name)), c.line) << c.name;
  }
  // Three degenerate entries with three different results. A string parameter whose text is null
  // still gives its name, without a separator or value. A choice with no storage gives a null
  // pointer. A type number the formatter does not handle gives an empty string, which EXPECT_STREQ
  // tells apart from null.
  char* null_text = nullptr;
  OvParameter null_string = {"empty_text", &null_text, nullptr, OV_TYPE_STRING};
  EXPECT_EQ(OvParameterSettingLine(&null_string), std::string(20, ' ') + "empty_text\n");
  OvParameter no_choice = {"no_choice", nullptr, nullptr, OV_TYPE_CHOICE};
  EXPECT_EQ(OvParameterSettingLine(&no_choice), nullptr);
  OvParameter odd = {"odd", &null_text, nullptr, 9};
  EXPECT_STREQ(OvParameterSettingLine(&odd), "");
}

TEST_F(Registry, StringValuesAreCopied) {
  std::string name = "first.ovl";
  OvSetParameter("output_file", name.c_str());
  // Reassigning the string overwrites or gives up the buffer that was passed in, so a registry
  // that had kept the caller's pointer could no longer be relied on to read "first.ovl".
  name = "changed";
  EXPECT_STREQ(OvParams.output_file, "first.ovl");
  OvSetParameter("output_file", "output.ovl");
  OvSetParameter("file_output", "off");
}

static std::vector<std::string> loaded;
// Takes the place of the load action, so the test sees which files would be loaded, and in what
// order, without any file having to exist.
static int RecordLoad(const char* file) {
  loaded.push_back(file);
  return 0;
}

// The first element is skipped, as a program name would be. "load" with a file name is recognised
// only directly after it, and the rest is read as pairs of name and value.
TEST_F(Registry, ArgumentVectors) {
  WarningCapture capture;
  OvActions.load_input = RecordLoad;
  loaded.clear();
  const char* with_load[] = {"ignored", "load", "saved.txt", "population", "10", "unknown_name", "v"};
  OvApplyArguments("config.txt", 7, with_load);
  // The configuration file comes first and the "load" file second, and the pairs are applied from
  // the same call.
  EXPECT_EQ(loaded, (std::vector<std::string>{"config.txt", "saved.txt"}));
  EXPECT_EQ(OvParams.population, 10);
  ASSERT_EQ(Warnings().size(), 1u);
  // The number is the position in the vector with "load" and its file name left out:
  // "unknown_name" is at index 5, and 5 - 2 = 3. Without a leading "load", as in the cases below,
  // it is the plain index.
  EXPECT_EQ(Warnings()[0], "Command line argument 3: unknown parameter unknown_name");

  Warnings().clear();
  loaded.clear();
  // Here the configuration file is null, so nothing is loaded for it, and "load" without a file
  // name is dropped with its own warning.
  const char* only_load[] = {"ignored", "load"};
  OvApplyArguments(nullptr, 2, only_load);
  EXPECT_TRUE(loaded.empty());
  ASSERT_EQ(Warnings().size(), 1u);
  EXPECT_EQ(Warnings()[0], "load option ignored: should be followed by a file name");

  Warnings().clear();
  // After a pair, "load" is no longer special: it is looked up as a parameter name, fails, and its
  // "x" is not loaded.
  const char* late_load[] = {"ignored", "population", "12", "load", "x"};
  OvApplyArguments(nullptr, 5, late_load);
  EXPECT_TRUE(loaded.empty());
  EXPECT_EQ(OvParams.population, 12);
  ASSERT_EQ(Warnings().size(), 1u);
  EXPECT_EQ(Warnings()[0], "Command line argument 3: unknown parameter load");

  // A trailing name without a value sets nothing and says so.
  Warnings().clear();
  // The last "population", at index 3, has no partner, so the 14 set by the complete pair before
  // it remains.
  const char* odd[] = {"ignored", "population", "14", "population"};
  OvApplyArguments(nullptr, 4, odd);
  EXPECT_EQ(OvParams.population, 14);
  ASSERT_EQ(Warnings().size(), 1u);
  EXPECT_EQ(Warnings()[0], "Command line argument 3: parameter population has no value");

  OvSetParameter("population", "20");
  // Puts the whole action table back, which removes RecordLoad from load_input before a later test
  // can reach it.
  OvActions = OvDefaultActions;
}
