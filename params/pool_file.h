// Pool listings in the output file and reading a saved pool back.
#pragma once

#include <string>

void OvWritePool();
void OvWritePoolRanked();
// Reads a pool section from input_stream; buffer holds its header line. Result 1 when the pool was
// loaded. The buffer is left empty, or holding a section header that cut the section short.
int OvReadPool(std::string& buffer);
