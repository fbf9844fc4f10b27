// The run driver, the generation step and the run state they own.
#pragma once

// The engine's driver part. first_generation (a parameter) is the generation counter itself.
struct OvDriverState {
  int last_generation = 0;
};

void OvRun(const char* config_file, int argc, const char* const* argv);
void OvGeneration();
