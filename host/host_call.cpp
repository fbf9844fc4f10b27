// HostCall: invokes the gateway's mexFunction as MATLAB would (built into the gateway's library).
#include "host/mex_api.h"

HostResult HostCall(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  // MATLAB always offers room for one output, even when none is asked for.
  int slots = nlhs > 0 ? nlhs : 1;
  for (int i = 0; i < slots; ++i) plhs[i] = nullptr;
  return HostRunKeeping([&] { mexFunction(nlhs, plhs, nrhs, prhs); }, plhs, slots);
}
