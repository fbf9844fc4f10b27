// The engine for Python: one engine per object, a run's five results as NumPy arrays, and Python's
// fitness, warnings, errors and Ctrl-C at the boundary.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/actions.h"
#include "engine/driver.h"
#include "engine/engine.h"
#include "engine/evaluation.h"
#include "engine/parallel.h"
#include "engine/pool.h"
#include "gateway/gateway.h"
#include "include/ovelo/ovelo.h"
#include "params/parameters.h"
#include "params/registry.h"
#include "params/settings.h"
#include "report/output.h"
#include "representation/genes.h"
#include "reservoir/reservoir.h"

namespace py = pybind11;

namespace {

// Leaves the engine's run when a fatal error, a Python exception or Ctrl-C ends it: thrown through
// the engine, which frees nothing on the way and is cleaned up by the run's own failure path.
struct RunStopped {};

// The engine's fatal message, to be raised as ovelo.OveloError once the run is undone.
struct EngineFatal {
  std::string message;
};

OvOption arithmetic_options[] = {{"arithmetic", OV_FN(ArithmeticCrossover)}, {nullptr, nullptr}};
OvOption constrained_options[] = {{"constrained", OV_FN(ConstrainedMutation)}, {nullptr, nullptr}};

// tarnel's operators "arithmetic" and "constrained" with their rates, as the gateway registers
// them (in its order, so that the operator tables and their draws are tarnel's), but with values
// of this engine's own.
struct HostOperators {
  double crossover_rate_arithmetic = 0.0;
  double mutation_rate_constrained = 1.0;
  OvChoice crossover = {0, nullptr, arithmetic_options};
  OvChoice mutation = {0, nullptr, constrained_options};
  OvParameter table[5] = {
      {"crossover", &crossover, nullptr, OV_TYPE_CHOICE},
      {"crossover_rate_arithmetic", &crossover_rate_arithmetic, nullptr, OV_TYPE_DOUBLE},
      {"mutation", &mutation, nullptr, OV_TYPE_CHOICE},
      {"mutation_rate_constrained", &mutation_rate_constrained, nullptr, OV_TYPE_DOUBLE},
      {nullptr, nullptr, nullptr, 0},
  };
  HostOperators() = default;
  HostOperators(const HostOperators&) = delete;
  HostOperators& operator=(const HostOperators&) = delete;
};

// One Python engine: the engine itself and what a run of it needs at the boundary.
struct PyEngine {
  OvEngine* engine = nullptr;
  HostOperators host;
  // The run under way.
  py::object fitness;        // a callable, or None
  bool vectorized = false;
  py::object progress;       // called as progress(generation, best) every generation, or None
  std::exception_ptr failure;  // what ended the run, when it did not end well
  std::vector<double> record;  // generation, best, worst: three per row
  int planned_rows = 0;
  std::vector<double> genes;   // one chromosome's, or a batch's, genes
  bool busy = false;           // a run of this engine is under way
  // The built-in model's inputs P1 ... P9 of the run under way: the arrays (kept alive for it) and
  // what the model reads of them.
  std::vector<py::array> model_arrays;
  ReservoirInputs model_inputs{};

  PyEngine() : engine(OvEngineCreate()) {
    if (engine == nullptr) throw std::bad_alloc();
    InstallSlots();
    RegisterHost();
  }
  ~PyEngine() {
    OvEngineDestroy(engine);
  }
  PyEngine(const PyEngine&) = delete;
  PyEngine& operator=(const PyEngine&) = delete;

  void InstallSlots();
  // Registers the host's operators; after a reset, with their values as a new engine has them.
  void RegisterHost() {
    OvEngineScope scope(engine);
    host.crossover_rate_arithmetic = 0.0;
    host.mutation_rate_constrained = 1.0;
    OvRegisterParameters(host.table);
  }
};

// The engine of the run under way on this thread, for the slots that call back into Python.
thread_local PyEngine* running = nullptr;

// Outside a run (a setting that warns or fails) the exception goes straight to the caller.
[[noreturn]] void StopWith(std::exception_ptr why) {
  if (running == nullptr) std::rethrow_exception(why);
  if (!running->failure) running->failure = why;
  throw RunStopped();
}

// Calls back into Python with the interpreter lock held; a Python exception stops the run.
template <typename Call>
void WithPython(Call call) {
  py::gil_scoped_acquire gil;
  try {
    call();
  } catch (py::error_already_set&) {
    StopWith(std::current_exception());
  }
}

[[noreturn]] void PyModelFail(const char* text) { StopWith(std::make_exception_ptr(EngineFatal{text})); }

void* PyModelAllocate(size_t count, size_t size) { return std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size); }

// The built-in model's start: its arrays for as many workers as will evaluate.
int PyModelStart() {
  ReservoirModel& model = ReservoirModelInForce();
  model.host_allocate = PyModelAllocate;
  model.host_free = std::free;
  model.fail = PyModelFail;
  ReservoirStart(running->model_inputs, OvEvaluationWorkers());
  return 0;
}

int PyFatal(const char* text) {
  StopWith(std::make_exception_ptr(EngineFatal{text != nullptr ? text : ""}));
}

int PyWarning(const char* text) {
  WithPython([&] {
    py::object category = py::module_::import("ovelo._errors").attr("OveloWarning");
    if (PyErr_WarnEx(category.ptr(), text != nullptr ? text : "", 2) != 0) throw py::error_already_set();
  });
  return 0;
}

void GenesOf(const OvChromosome* c, std::vector<double>* out) {
  const int n = OvGeneCount(c);
  out->resize(static_cast<size_t>(n));
  for (int g = 0; g < n; ++g) (*out)[static_cast<size_t>(g)] = OvActions.get_gene_real(c->bits, g);
}

double AsFitness(const py::handle& value) {
  py::array_t<double, py::array::forcecast> array = py::array_t<double, py::array::forcecast>::ensure(value);
  if (!array || array.size() != 1) throw py::value_error("the fitness function must return one number");
  return *array.data();
}

int PyFitness(OvChromosome* c, double* fitness) {
  PyEngine& e = *running;
  GenesOf(c, &e.genes);
  WithPython([&] {
    py::array_t<double> x(static_cast<py::ssize_t>(e.genes.size()), e.genes.data());
    *fitness = AsFitness(e.fitness(x));
  });
  return 0;
}

// The vectorized fitness: one call with a chromosome per column, one value back for each.
int PyFitnessBatch(OvChromosome** chromosomes, double** fitness, int count) {
  PyEngine& e = *running;
  const int n = count > 0 ? OvGeneCount(chromosomes[0]) : 0;
  std::vector<double> column;
  e.genes.assign(static_cast<size_t>(n) * static_cast<size_t>(count), 0.0);
  for (int k = 0; k < count; ++k) {
    GenesOf(chromosomes[k], &column);
    for (int g = 0; g < n && g < static_cast<int>(column.size()); ++g) {
      e.genes[static_cast<size_t>(g) * count + k] = column[static_cast<size_t>(g)];
    }
  }
  WithPython([&] {
    py::array_t<double> x({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(count)}, e.genes.data());
    py::array_t<double, py::array::forcecast> values =
        py::array_t<double, py::array::forcecast>::ensure(e.fitness(x));
    if (!values || values.size() != count) {
      throw py::value_error("a vectorized fitness function must return one value for each of the " +
                            std::to_string(count) + " columns");
    }
    for (int k = 0; k < count; ++k) *fitness[k] = values.data()[k];
  });
  return 0;
}

// The end of every generation: the run record's row, the progress call and Ctrl-C.
int PyEndGeneration() {
  PyEngine& e = *running;
  const int g = OvParams.first_generation;
  const OvPool* pool = ov_engine->pool.current_pool;
  const double best = pool != nullptr && pool->best != nullptr ? pool->best->fitness : 0.0;
  const double worst = pool != nullptr && pool->worst != nullptr ? pool->worst->fitness : 0.0;
  if (e.record.empty()) {
    // One row per generation the run plans, whatever number it starts from; rows of a run that
    // stops early stay 0, and a run that goes on past them gets more.
    const long planned = static_cast<long>(ov_engine->driver.last_generation) - (static_cast<long>(g) - 1);
    e.planned_rows = RunRecordRowsFor(planned, 1);
  }
  e.record.push_back(g);
  e.record.push_back(best);
  e.record.push_back(worst);
  WithPython([&] {
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    if (!e.progress.is_none()) e.progress(g, best);
  });
  return 0;
}

void PyEngine::InstallSlots() {
  OvEngineScope scope(engine);
  OvActions.fatal_error = PyFatal;
  OvActions.warning = PyWarning;
}

// The run's settings as the engine's name/value pairs.
OvSettings SettingsOf(const std::vector<std::pair<std::string, std::string>>& pairs) {
  OvSettings settings;
  for (const auto& p : pairs) settings.emplace_back(p.first, p.second);
  return settings;
}

py::array_t<double> Column(const std::vector<double>& values) {
  return py::array_t<double>(static_cast<py::ssize_t>(values.size()), values.data());
}

// The five results of a run that ended well, read from the pool before it is freed.
py::tuple Results(PyEngine& e) {
  const OvPool* pool = ov_engine->pool.current_pool;
  const OvAugmentedChromosome* best = pool != nullptr ? pool->best : nullptr;
  std::vector<double> best_genes;
  if (best != nullptr) GenesOf(best->chromosome, &best_genes);
  const int n = static_cast<int>(best_genes.size());
  const int members = pool != nullptr && pool->members != nullptr ? pool->size : 0;
  // One column of n genes per member, as tarnel's fourth result.
  py::array_t<double> population({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(members)});
  auto p = population.mutable_unchecked<2>();
  std::vector<double> genes;
  for (int m = 0; m < members; ++m) {
    genes.clear();
    if (pool->members[m].chromosome != nullptr) GenesOf(pool->members[m].chromosome, &genes);
    for (int g = 0; g < n; ++g) p(g, m) = g < static_cast<int>(genes.size()) ? genes[static_cast<size_t>(g)] : 0.0;
  }
  std::vector<double> scores(static_cast<size_t>(members));
  for (int m = 0; m < members; ++m) scores[static_cast<size_t>(m)] = pool->members[m].fitness;
  // The record: the planned rows (or the rows run, if more), three columns.
  const long run_rows = static_cast<long>(e.record.size() / 3);
  long rows = e.record.empty() ? 0 : (e.planned_rows > run_rows ? e.planned_rows : run_rows);
  if (e.record.empty()) rows = RunRecordPlannedRows();
  py::array_t<double> record({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(3)});
  auto r = record.mutable_unchecked<2>();
  for (long i = 0; i < rows; ++i) {
    for (int c = 0; c < 3; ++c) r(i, c) = i < run_rows ? e.record[static_cast<size_t>(3 * i + c)] : 0.0;
  }
  return py::make_tuple(Column(best_genes), record, best != nullptr ? best->fitness : 0.0, population, Column(scores));
}

// What a run that did not end well leaves: the settings of before, no pool, the old output file.
void Undo(const OvSavedSettings& saved) {
  OvAbandonRun();
  OvRestoreSettings(saved);
  ov_engine->evaluation.hooks = OvEvaluationHooks();
}

// The built-in model's inputs as it reads them: each a float array in column-major order, with
// whether it held real, finite numbers (the series whole, a scalar its first value).
void ModelInputs(PyEngine& e, const std::vector<py::object>& inputs) {
  e.model_arrays.clear();
  ReservoirInputs& in = e.model_inputs;
  in = ReservoirInputs{};
  if (inputs.size() != 9) PyModelFail(RESERVOIR_MSG_INPUT_COUNT);
  in.real_values = true;
  py::module_ numpy = py::module_::import("numpy");
  for (size_t i = 0; i < inputs.size(); ++i) {
    py::array given = numpy.attr("asarray")(inputs[i]);
    const char kind = given.dtype().kind();
    bool real = (kind == 'f' || kind == 'i' || kind == 'u') && given.size() > 0;
    // Anything else is not read: the model says so below.
    py::array_t<double, py::array::f_style | py::array::forcecast> values =
        real ? py::array_t<double, py::array::f_style | py::array::forcecast>(given)
             : py::array_t<double, py::array::f_style | py::array::forcecast>(0);
    const double* d = values.data();
    const py::ssize_t n = i < 2 ? values.size() : 1;
    for (py::ssize_t k = 0; real && k < n; ++k) real = std::isfinite(d[k]);
    in.real_values = in.real_values && real;
    e.model_arrays.push_back(values);
    if (i < 2) {
      (i == 0 ? in.inflow : in.evaporation) = d;
      (i == 0 ? in.inflow_count : in.evaporation_count) = static_cast<size_t>(values.size());
      if (i == 0) in.rows = values.ndim() >= 1 ? static_cast<size_t>(values.shape(0)) : 1;
    } else if (values.size() > 0) {
      in.scalars[i - 2] = d[0];
    }
  }
}

py::tuple Run(PyEngine& e, py::object fitness, py::object config_file,
              const std::vector<std::pair<std::string, std::string>>& pairs, bool vectorized, py::object progress,
              const std::vector<py::object>& inputs) {
  if (running != nullptr) throw std::runtime_error("an ovelo run cannot start while another runs on this thread");
  if (e.busy) throw std::runtime_error("this ovelo.Engine is running on another thread");
  OvEngineScope scope(e.engine);
  struct Running {
    explicit Running(PyEngine* engine) : engine(engine) {
      running = engine;
      engine->busy = true;
    }
    ~Running() {
      running = nullptr;
      engine->busy = false;
    }
    PyEngine* engine;
  } mark(&e);
  e.fitness = fitness;
  e.vectorized = vectorized;
  e.progress = progress;
  e.failure = nullptr;
  e.record.clear();
  e.planned_rows = 0;
  std::string file = config_file.is_none() ? std::string() : config_file.cast<std::string>();

  // A run left by an earlier one that ended without finishing.
  OvAbandonRun();
  e.InstallSlots();
  OvSavedSettings saved;
  OvSaveSettings(&saved);
  ov_engine->evaluation.hooks = OvEvaluationHooks();
  const bool model = py::isinstance<py::str>(fitness);
  OvActions.start_run = OvDefaultActions.start_run;
  OvActions.end_run = OvDefaultActions.end_run;
  if (model) {
    // The built-in model on the calling thread and on the workers, as tarnel runs it.
    try {
      ModelInputs(e, inputs);
    } catch (const RunStopped&) {
      OvRestoreSettings(saved);
      std::exception_ptr why = e.failure;
      e.failure = nullptr;
      std::rethrow_exception(why);
    }
    OvActions.evaluate = ReservoirFitness;
    ov_engine->evaluation.hooks.parallel_evaluate = ReservoirFitnessParallel;
    OvActions.start_run = PyModelStart;
    OvActions.end_run = ReservoirEndRun;
  } else if (fitness.is_none()) {
    OvActions.evaluate = OvDefaultActions.evaluate;
  } else {
    OvActions.evaluate = PyFitness;
    if (vectorized) ov_engine->evaluation.hooks.evaluate_batch = PyFitnessBatch;
  }
  OvActions.end_generation = PyEndGeneration;

  bool ended_well = false;
  py::object results;
  {
    py::gil_scoped_release released;
    try {
      OvRunWith(file.empty() ? nullptr : file.c_str(), SettingsOf(pairs));
      // Before the results, so that a file that cannot be written fails the run.
      OvCloseOutputFile();
      ended_well = true;
    } catch (const RunStopped&) {
    } catch (...) {
      if (!e.failure) e.failure = std::current_exception();
    }
    if (!ended_well) {
      if (model) ReservoirEndRun();
      Undo(saved);
    }
  }
  e.model_arrays.clear();
  e.fitness = py::none();
  e.progress = py::none();
  if (!ended_well) {
    std::exception_ptr why = e.failure;
    e.failure = nullptr;
    try {
      std::rethrow_exception(why);
    } catch (const EngineFatal& fatal) {
      py::object error = py::module_::import("ovelo._errors").attr("OveloError");
      PyErr_SetString(error.ptr(), fatal.message.c_str());
      throw py::error_already_set();
    }
  }
  py::tuple out = Results(e);
  OvRunFinish();
  return out;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The Ovelo engine: engines of their own and their runs.";
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const EngineFatal& fatal) {
      py::object error = py::module_::import("ovelo._errors").attr("OveloError");
      PyErr_SetString(error.ptr(), fatal.message.c_str());
    }
  });
  py::class_<PyEngine>(m, "Engine")
      .def(py::init<>())
      .def("run", &Run, py::arg("fitness"), py::arg("config_file"), py::arg("pairs"), py::arg("vectorized"),
           py::arg("progress"), py::arg("inputs"))
      .def("set",
           [](PyEngine& e, const std::string& name, const std::string& value) {
             OvEngineScope scope(e.engine);
             return OvFindParameter(name.c_str()) != nullptr && OvSetParameter(name.c_str(), value.c_str()) != 0;
           })
      .def("get",
           [](PyEngine& e, const std::string& name) -> py::object {
             OvEngineScope scope(e.engine);
             const char* text = OvSetting(name.c_str());
             if (text == nullptr) return py::none();
             return py::str(text);
           })
      .def("names",
           [](PyEngine& e) {
             OvEngineScope scope(e.engine);
             std::vector<std::string> names;
             for (const OvParameter* p = ov_engine->registry.registry; p != nullptr && p->name != nullptr; ++p) {
               names.emplace_back(p->name);
             }
             return names;
           })
      .def("reset", [](PyEngine& e) {
        OvEngineScope scope(e.engine);
        OvRestoreDefaults();
        e.InstallSlots();
        e.RegisterHost();
      });
}
