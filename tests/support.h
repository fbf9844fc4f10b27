// Small helpers shared by the tests: capturing warnings and report text.
#pragma once

#include <string>
#include <vector>

#include "engine/actions.h"

namespace ovtest {

inline std::vector<std::string>& Warnings() {
  static std::vector<std::string> warnings;
  return warnings;
}

inline int CaptureWarning(const char* text) {
  Warnings().push_back(text);
  return 0;
}

inline std::string& Report() {
  static std::string report;
  return report;
}

inline int CaptureText(const char* text) {
  Report() += text;
  return 0;
}

// Installs the capturing warning slot for the life of the object.
struct WarningCapture {
  OvTextFn saved;
  WarningCapture() : saved(OvActions.warning) {
    Warnings().clear();
    OvActions.warning = CaptureWarning;
  }
  ~WarningCapture() { OvActions.warning = saved; }
};

}  // namespace ovtest
