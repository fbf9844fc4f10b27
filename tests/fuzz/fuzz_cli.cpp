// Fuzz target: the command-line tarnel's argument handling, one argument per NUL-separated piece,
// run in a scratch folder that holds two small matrix files; every run is held to a size budget.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "fuzz_support.h"
#include "gateway/gateway.h"

static double saved_arithmetic_rate = 0.0;
static double saved_constrained_rate = 0.0;

// A run stops after this many generations, or once the pools bred so far add up to this many
// bits; a long run is no error, just more than one input may cost.
constexpr long long kRunBitBudget = 1LL << 22;
constexpr int kRunGenerationBudget = 500;
static long long bits_bred = 0;
static int generations_bred = 0;
static OvStageFn engine_stop_check = nullptr;

static int BudgetStopCheck() {
  if (ov_engine->pool.current_pool != nullptr) {
    if (bits_bred > kRunBitBudget || generations_bred >= kRunGenerationBudget) return 1;
    bits_bred += static_cast<long long>(ov_engine->pool.current_pool->size) * OvActions.chromosome_size();
    ++generations_bred;
  }
  return engine_stop_check();
}

static int RunCli(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  static char program[] = "tarnel";
  argv.push_back(program);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::ostringstream out;
  std::ostringstream err;
  bits_bred = 0;
  generations_bred = 0;
  return TarnelCliMain(static_cast<int>(args.size() + 1), argv.data(), out, err);
}

static void WriteText(const char* name, const std::string& text) {
  fuzz::WriteFile(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The folder is emptied and these written again before every input: an input may overwrite them
// (--record inflow.csv), and a file written by one input must not steer a later one.
static void WriteInputFiles() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry.path(), ignored);
  // Two years of monthly inflow and evaporation, small enough for many runs a second.
  std::string inflow, evaporation;
  for (int m = 0; m < 24; ++m) {
    inflow += std::to_string(20 + (m * 7) % 30) + "\n";
    evaporation += std::to_string(1 + m % 3) + "\n";
  }
  WriteText("inflow.csv", inflow);
  WriteText("evap.csv", evaporation);
  WriteText("run.cfg", "population 6\ngenerations 3\nlength 8\n");
}

// The default write_text keeps writing the output file a setting may open.
static void BudgetSlots() {
  OvActions.write_text = OvDefaultActions.write_text;
  engine_stop_check = OvActions.stop_check;
  OvActions.stop_check = BudgetStopCheck;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  unsetenv("OVELO_USERDIR");
  unsetenv("OVELO_SYSDIR");
  std::string folder = fuzz::ScratchFolder();
  if (chdir(folder.c_str()) != 0) std::abort();
  WriteInputFiles();

  saved_arithmetic_rate = crossover_rate_arithmetic;
  saved_constrained_rate = mutation_rate_constrained;
  return 0;
}

// Settings whose value multiplies the work of every generation (draws per tournament, cuts per
// crossover) or of the whole run (the run record has a row for every planned generation, even
// when the budget above stops the run early): a huge one is a long run, not a fault, so inputs
// with one are passed over.
static bool OverBudget(const std::string& arg) {
  static const char* const names[] = {"crossover_points=", "selection_tournament_size=",
                                      "replacement_tournament_size=", "generations="};
  for (const char* name : names) {
    size_t n = std::strlen(name);
    if (arg.compare(0, n, name) == 0 && std::atof(arg.c_str() + n) > 1000.0) return true;
  }
  return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\0') {
      if (args.size() >= 24) return 0;
      args.emplace_back();
    } else {
      // Only files of the scratch folder may be read or written.
      if (data[i] == '/') return 0;
      args.back().push_back(static_cast<char>(data[i]));
    }
  }
  for (const std::string& a : args) {
    if (OverBudget(a)) return 0;
  }
  WriteInputFiles();
  {
    fuzz::InputEngine engine(BudgetSlots);
    RunCli(args);
  }
  crossover_rate_arithmetic = saved_arithmetic_rate;
  mutation_rate_constrained = saved_constrained_rate;
  return 0;
}
