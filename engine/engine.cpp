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

void OvEngineDestroy(OvEngine* engine) {
  if (engine == nullptr || engine == OvDefaultEngine()) return;
  {
    OvEngineScope scope(engine);
    OvParallelRelease();
    OvPoolFree(engine->pool.current_pool);
    engine->pool.current_pool = nullptr;
    // As a failed run: what was written stays beside the old file, which is left as it was.
    OvAbandonOutputFile();
    if (engine->input.input_stream != nullptr) std::fclose(engine->input.input_stream);
    engine->input.input_stream = nullptr;
  }
  delete engine;
}
