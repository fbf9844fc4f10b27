// Ctrl-C during a run: the host is asked now and then, and a pending interrupt ends the call.
#include "gateway/gateway.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>

#if !defined(OVELO_HOST_LAYER) && !defined(HAVE_OCTAVE)
// MATLAB's own query (libut); it has no documented equivalent in the MEX API.
extern "C" bool utIsInterruptPending(void);
#endif

const char* const gateway_interrupted_message = "The run was interrupted (Ctrl-C) and returned nothing.";

bool GatewayIsInterrupt(const std::exception& e) {
#if defined(HAVE_OCTAVE)
  // Octave stops a running statement with this exception; it carries no other mark we can see.
  return std::strcmp(e.what(), "interrupt exception") == 0;
#else
  (void)e;
  return false;
#endif
}

[[noreturn]] void GatewayRaiseInterrupted() {
  mexErrMsgIdAndTxt("tarnel:interrupted", "%s", gateway_interrupted_message);
  std::abort();  // not reached: the error exit ends the call
}

// Asks the host whether Ctrl-C was pressed. Octave notices it only when it runs code of its
// own, so an empty statement is evaluated; that costs about 0.1 ms, hence the clock below.
static bool GatewayHostInterruptPending() {
#if defined(OVELO_HOST_LAYER)
  return HostTakeInterrupt();
#elif defined(HAVE_OCTAVE)
  try {
    mexEvalString(";");
  } catch (const std::exception& e) {
    if (GatewayIsInterrupt(e)) return true;
    throw;
  }
  return false;
#else
  return utIsInterruptPending();
#endif
}

void GatewayPollInterrupt() {
#if !defined(OVELO_HOST_LAYER)
  // The host is asked at most every 50 ms.
  static std::chrono::steady_clock::time_point last;
  const auto now = std::chrono::steady_clock::now();
  if (now - last < std::chrono::milliseconds(50)) return;
  last = now;
#endif
  if (GatewayHostInterruptPending()) GatewayRaiseInterrupted();
}
