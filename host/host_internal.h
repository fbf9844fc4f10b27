// Internals shared by the host layer's sources: the error that ends a call, and the call frame runner.
#pragma once

#include <stdexcept>
#include "host/mex_api.h"

// Thrown by mexErrMsgTxt; caught only at the call boundary.
class HostError : public std::runtime_error {
 public:
  explicit HostError(const std::string& text, const std::string& identifier = std::string())
      : std::runtime_error(text), identifier_(identifier) {}
  const std::string& identifier() const { return identifier_; }

 private:
  std::string identifier_;
};

// Runs body as one host call; keep[0..keep_count) are outputs that survive a successful call.
HostResult HostRunKeeping(const std::function<void()>& body, mxArray** keep, int keep_count);
