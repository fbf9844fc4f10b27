// One reader for every numeric array tarnel takes from the host: full or sparse, of any numeric
// class or logical, as a full array of doubles.
#include "gateway/gateway.h"

const mxArray* GatewayFullDoubles(const mxArray* array, mxArray** converted) {
  *converted = nullptr;
  if (array == nullptr || mxIsComplex(array) || !(mxIsNumeric(array) || mxIsLogical(array))) return nullptr;
  // A sparse array's data holds only its nonzero values; read as a full one it gives wrong values
  // and runs past its end. The host makes it full, then double, as MATLAB's own functions would.
  const mxArray* values = array;
  mxArray* made = nullptr;
  if (mxIsSparse(values)) {
    mxArray* input = const_cast<mxArray*>(values);
    if (mexCallMATLAB(1, &made, 1, &input, "full") != 0 || made == nullptr) return nullptr;
    values = made;
  }
  if (!mxIsDouble(values)) {
    mxArray* input = const_cast<mxArray*>(values);
    mxArray* doubles = nullptr;
    const int failed = mexCallMATLAB(1, &doubles, 1, &input, "double");
    if (made != nullptr) mxDestroyArray(made);
    if (failed != 0 || doubles == nullptr) return nullptr;
    made = doubles;
    values = made;
  }
  // Whatever came back must now be what the callers read: a full real double array.
  if (mxIsSparse(values) || !mxIsDouble(values) || mxIsComplex(values)) {
    if (made != nullptr) mxDestroyArray(made);
    return nullptr;
  }
  *converted = made;
  return values;
}
