// Pool listings in the output file and reading a saved pool back.
#pragma once

void OvWritePool();
void OvWritePoolRanked();
int OvReadPool();
