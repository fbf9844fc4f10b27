// Placeholder definitions; each is replaced by the real stage when it is built.
#include "params/pool_file.h"

void OvWritePool() {}
void OvWritePoolRanked() {}
int OvReadPool() { return 0; }
