// The memory a run needs, what the process can still be given, and the check between them.
#pragma once

// The host's share of a run (evaluation.host_run_bytes of the engine record): bytes the host will
// hold for a run of this many members of this many bits (fitness input, outputs, record); null when
// there is no host. Added to the engine's own need before the run is allowed.

// Bytes the engine holds through a run with a pool of members, children chromosomes of bits each:
// the pool and children with their chromosomes, the scratch chromosomes, the ranked view, and the
// per-member and per-bit tables of selection and statistics for the current settings.
double OvRunEngineBytes(int members, int child_count, int bits);
// What this process can still be given: the memory the system has available (or, when it does
// not say, its physical memory), and no more than the address-space limit leaves. source says
// which of these bounds it.
struct OvMemoryRoom {
  double bytes;
  const char* source;
};
OvMemoryRoom OvProcessMemoryRoom();
// Ends the run with a fatal error naming the sizes when the engine's need, what its evaluation
// threads take (OvParallelRunBytes) and what the host says it will hold exceed what this process
// can still be given.
void OvCheckRunMemory(int members, int child_count, int bits);

