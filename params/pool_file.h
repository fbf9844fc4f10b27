// Reading a saved pool back from the Pool section of an input file.
#pragma once

#include <cstdio>
#include <string>

// Reads a pool section from stream; buffer holds its header line. Result 1 when the pool was
// loaded. The buffer is left empty, or holding a section header that cut the section short.
int OvReadPool(FILE* stream, std::string& buffer);
