// The "singres" slot functions: reading P1 ... P9 from the host call, working arrays, chromosome checks.
#include <climits>
#include <cmath>

#include "gateway/mex_api.h"
#include "report/output.h"
#include "representation/datatypes.h"
#include "representation/genes.h"
#include "reservoir/reservoir.h"

const char* const RESERVOIR_MSG_INPUT_COUNT = "Number of additional variables for reservoir optimisation must be 9.";
const char* const RESERVOIR_MSG_REAL_VALUES = "All additional variables must has real values.";
const char* const RESERVOIR_MSG_SAME_SIZE = "Inflow and evaporation matrix must have the same size.";
const char* const RESERVOIR_MSG_BIT_COUNT = "Number of bits representing chromosome is incorrect.";
const char* const RESERVOIR_MSG_GENE_COUNT = "Length of chromosome (number of genes) is not correct.";

// The model reads its inputs in place as doubles, so anything that is not a full, real,
// finite double array would be read as garbage; the series are checked in full, the
// scalars in the one element that is used.
static bool HasRealValues(const mxArray* a, bool whole) {
  if (a == nullptr || mxIsChar(a) || mxIsEmpty(a)) return false;
  if (!mxIsDouble(a) || mxIsComplex(a) || mxIsSparse(a)) return false;
  const double* d = mxGetPr(a);
  if (d == nullptr) return false;
  const size_t n = whole ? mxGetM(a) * mxGetN(a) : 1;
  for (size_t i = 0; i < n; ++i) {
    if (!std::isfinite(d[i])) return false;
  }
  return true;
}

static double FirstValue(const mxArray* a) { return mxGetPr(a)[0]; }

static void* HostBlock(size_t count, size_t size) {
  void* p = mxCalloc(count, size);
  if (p == nullptr) OvFatal("Memory allocation failed in ReservoirStartRun");
  return p;
}

static double* WorkingArray(size_t count) { return static_cast<double*>(HostBlock(count, sizeof(double))); }

int ReservoirStartRun(const mxArray* const* inputs, int input_count, int workers) {
  if (input_count != 9) mexErrMsgTxt(RESERVOIR_MSG_INPUT_COUNT);
  for (int i = 0; i < 9; ++i) {
    if (!HasRealValues(inputs[i], i < 2)) mexErrMsgTxt(RESERVOIR_MSG_REAL_VALUES);
  }
  const mxArray* const* p = inputs;
  const size_t months = mxGetM(p[0]) * mxGetN(p[0]);
  if (mxGetM(p[1]) * mxGetN(p[1]) != months) mexErrMsgTxt(RESERVOIR_MSG_SAME_SIZE);
  if (months > static_cast<size_t>(INT_MAX)) OvFatal("Memory allocation failed in ReservoirStartRun");

  ReservoirModel& m = reservoir_model;
  m.inflow = mxGetPr(p[0]);
  m.evaporation = mxGetPr(p[1]);
  m.month_count = static_cast<int>(months);
  ReservoirSetScalars(FirstValue(p[2]), FirstValue(p[3]), FirstValue(p[4]), FirstValue(p[5]), FirstValue(p[6]),
                      FirstValue(p[7]), FirstValue(p[8]), static_cast<int>(mxGetM(p[0])));
  // The datatype cannot change during a run, so its family is looked up once here.
  m.family = ReservoirFamilyOf(OvDatatypeFamily());
  m.real_code = OvRawRealCodeInForce();

  // Memory of an interrupted earlier call was already released by the host; only the pointers remain.
  m.release = WorkingArray(months);
  m.target = WorkingArray(months);
  m.storage = WorkingArray(months);
  m.spill = WorkingArray(months);
  m.borrowable = WorkingArray(months);
  if (workers < 1) workers = 1;
  m.work = static_cast<ReservoirWork*>(HostBlock(static_cast<size_t>(workers), sizeof(ReservoirWork)));
  // Zero-filled, so that ReservoirEndRun frees what a failed allocation left.
  m.work_count = workers;
  for (int w = 0; w < workers; ++w) {
    ReservoirWork& work = m.work[w];
    work.target = WorkingArray(months);
    work.firm = WorkingArray(months);
    work.release = WorkingArray(months);
    work.giver = static_cast<int*>(HostBlock(months, sizeof(int)));
  }
  return 0;
}

int ReservoirEndRun() {
  ReservoirModel& m = reservoir_model;
  double** arrays[] = {&m.release, &m.target, &m.storage, &m.spill, &m.borrowable};
  for (double** a : arrays) {
    if (*a != nullptr) mxFree(*a);
    *a = nullptr;
  }
  for (int w = 0; w < m.work_count && m.work != nullptr; ++w) {
    ReservoirWork& work = m.work[w];
    mxFree(work.target);
    mxFree(work.firm);
    mxFree(work.release);
    mxFree(work.giver);
  }
  if (m.work != nullptr) mxFree(m.work);
  m.work = nullptr;
  m.work_count = 0;
  // The series belong to the caller's arrays, which do not outlive the call.
  m.inflow = nullptr;
  m.evaporation = nullptr;
  return 0;
}

int ReservoirFitness(OvChromosome* c, double* fitness) {
  ReservoirModel& m = reservoir_model;
  if (m.work == nullptr) OvFatal("ReservoirFitness called outside a reservoir run");
  // A chromosome shorter than R would give targets of zero bits.
  if (!ReservoirFits(c)) mexErrMsgTxt(m.family == RESERVOIR_BITWISE ? RESERVOIR_MSG_BIT_COUNT : RESERVOIR_MSG_GENE_COUNT);
  *fitness = ReservoirEvaluate(c, &m.work[0]);
  return 0;
}
