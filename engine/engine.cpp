// The engine record: the default engine, engines made and freed, and the pointer to the one in force.
#include "engine/engine.h"

#include <cstdio>
#include <new>

namespace {

// Made before any other object of the library that may reach an engine as it is initialised, and
// given back after all of them.
struct OvDefaultEngineHolder {
  OvEngine engine;
  OvDefaultEngineHolder() { OvEngineInit(&engine); }
  // The process is ending: only the threads are stopped, which must not outlive what they read.
  ~OvDefaultEngineHolder() {
    OvEngineScope scope(&engine);
    OvParallelRelease();
  }
};

OvDefaultEngineHolder default_engine __attribute__((init_priority(101)));

}  // namespace

__thread OvEngine* ov_engine __attribute__((tls_model("initial-exec"))) = &default_engine.engine;

OvEngine* OvDefaultEngine() { return &default_engine.engine; }

void OvEngineInit(OvEngine* engine) {
  engine->actions = OvDefaultActions;
  OvParametersInit(engine);
  engine->output.unreported_storage.assign(1, &engine->params.threads);
  engine->channel.fatal_cleanup = OvAbandonOutputFile;
}

OvEngine* OvEngineCreate() {
  OvEngine* engine = new (std::nothrow) OvEngine();
  if (engine != nullptr) OvEngineInit(engine);
  return engine;
}

void OvAbandonRun() {
  // Before the pool: no thread may be left that could touch it.
  OvParallelEnd();
  OvPoolFree(ov_engine->pool.current_pool);
  ov_engine->pool.current_pool = nullptr;
  OvAbandonOutputFile();
}

void OvEngineDestroy(OvEngine* engine) {
  if (engine == nullptr || engine == OvDefaultEngine()) return;
  {
    OvEngineScope scope(engine);
    OvAbandonRun();
    OvParallelRelease();
    if (engine->input.input_stream != nullptr) std::fclose(engine->input.input_stream);
    engine->input.input_stream = nullptr;
  }
  delete engine;
}
