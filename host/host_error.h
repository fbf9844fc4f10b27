// The error that ends a host call, and what it carries.
#pragma once

#include <stdexcept>
#include <string>

// Thrown by mexErrMsgTxt; caught only at the call boundary.
class HostError : public std::runtime_error {
 public:
  explicit HostError(const std::string& text, const std::string& identifier = std::string())
      : std::runtime_error(text), identifier_(identifier) {}
  const std::string& identifier() const { return identifier_; }

 private:
  std::string identifier_;
};
