// The MEX API as the gateway sees it: the real host's header, or our own layer outside MATLAB and Octave.
#pragma once

// OVELO_HOST_LAYER is set by the tarnel_host target; a build by MATLAB's mex or Octave's
// mkoctfile --mex leaves it unset and gets the host's own declarations.
#ifdef OVELO_HOST_LAYER
#include "host/mex_api.h"
#else
#include "mex.h"
#endif
