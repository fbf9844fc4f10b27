// Helpers shared by the tests that call the gateway through our host layer.
#pragma once

#include <utility>
#include <vector>

#include "host/mex_api.h"

namespace ovtest {

// A configuration cell {name, value; ...} of texts.
inline mxArray* ConfigCell(const std::vector<std::pair<const char*, const char*>>& rows) {
  mxArray* cell = mxCreateCellMatrix(rows.size(), 2);
  for (size_t i = 0; i < rows.size(); ++i) {
    mxSetCell(cell, i, mxCreateString(rows[i].first));
    mxSetCell(cell, i + rows.size(), mxCreateString(rows[i].second));
  }
  return cell;
}

}  // namespace ovtest
