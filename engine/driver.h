// The run driver, the generation step and the run state they own.
#pragma once

// first_generation (a parameter) is the generation counter itself.
extern int last_generation;

void OvRun(const char* config_file, int argc, const char* const* argv);
void OvGeneration();
