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
  void* p = ReservoirModelInForce().host_allocate(count, size);
  if (p == nullptr) OvFatal("Memory allocation failed in ReservoirStartRun");
  return p;
}

static double* WorkingArray(size_t count) { return static_cast<double*>(HostBlock(count, sizeof(double))); }

int ReservoirStartRun(const mxArray* const* inputs, int input_count, int workers) {
  if (input_count != 9) ReservoirFail(RESERVOIR_MSG_INPUT_COUNT);
  ReservoirInputs in{};
  in.real_values = true;
  for (int i = 0; i < 9; ++i) in.real_values = in.real_values && HasRealValues(inputs[i], i < 2);
  if (in.real_values) {
    in.inflow = mxGetPr(inputs[0]);
    in.evaporation = mxGetPr(inputs[1]);
    in.inflow_count = mxGetM(inputs[0]) * mxGetN(inputs[0]);
    in.evaporation_count = mxGetM(inputs[1]) * mxGetN(inputs[1]);
    in.rows = mxGetM(inputs[0]);
    for (int i = 0; i < 7; ++i) in.scalars[i] = FirstValue(inputs[i + 2]);
  }
  ReservoirStart(in, workers);
  return 0;
}

void ReservoirStart(const ReservoirInputs& in, int workers) {
  ReservoirModel& m = ReservoirModelInForce();
  if (!in.real_values) ReservoirFail(RESERVOIR_MSG_REAL_VALUES);
  const size_t months = in.inflow_count;
  if (in.evaporation_count != months) ReservoirFail(RESERVOIR_MSG_SAME_SIZE);
  if (months > static_cast<size_t>(INT_MAX)) OvFatal("Memory allocation failed in ReservoirStartRun");

  m.inflow = in.inflow;
  m.evaporation = in.evaporation;
  m.month_count = static_cast<int>(months);
  ReservoirSetScalars(in.scalars[0], in.scalars[1], in.scalars[2], in.scalars[3], in.scalars[4], in.scalars[5],
                      in.scalars[6], static_cast<int>(in.rows));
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
}

int ReservoirEndRun() {
  ReservoirModel& m = ReservoirModelInForce();
  double** arrays[] = {&m.release, &m.target, &m.storage, &m.spill, &m.borrowable};
  for (double** a : arrays) {
    if (*a != nullptr) m.host_free(*a);
    *a = nullptr;
  }
  for (int w = 0; w < m.work_count && m.work != nullptr; ++w) {
    ReservoirWork& work = m.work[w];
    m.host_free(work.target);
    m.host_free(work.firm);
    m.host_free(work.release);
    m.host_free(work.giver);
  }
  if (m.work != nullptr) m.host_free(m.work);
  m.work = nullptr;
  m.work_count = 0;
  // The series belong to the caller's arrays, which do not outlive the call.
  m.inflow = nullptr;
  m.evaporation = nullptr;
  return 0;
}

int ReservoirFitness(OvChromosome* c, double* fitness) {
  ReservoirModel& m = ReservoirModelInForce();
  if (m.work == nullptr) OvFatal("ReservoirFitness called outside a reservoir run");
  // A chromosome shorter than R would give targets of zero bits.
  if (!ReservoirFits(c)) ReservoirFail(m.family == RESERVOIR_BITWISE ? RESERVOIR_MSG_BIT_COUNT : RESERVOIR_MSG_GENE_COUNT);
  *fitness = ReservoirEvaluate(c, &m.work[0]);
  return 0;
}
