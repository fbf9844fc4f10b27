// Placeholder definitions; each is replaced by the real stage when it is built.
#include "params/config_input.h"

FILE* input_stream = nullptr;
int resume_generation = 0;

int OvLoadInput(const char*) { return 0; }
FILE* OvOpenInputFile(const char*) { return nullptr; }
void OvWriteScaleFactors() {}
