// The "singres" model against a tight loop of the same model, per gene family, and borrowing's cost against the record length.
//
//   ReservoirModelInForce() [--quick]
//
// First, 600 months (the W4 series), penalty mode, one target per month, for bit (8 bits per
// target), integer (integer_size 16) and real (the 16-bit real code) genes. Every chromosome is
// scored three ways, which must agree bit for bit: the built-in slot ReservoirFitness, a tight
// loop written here from the model's description, and the model's straightforward form (every
// gene through the datatype's slot, the full month-by-month record, then the score), which is
// how the slot worked before. Then four evaluations in borrowing mode on a wet-then-dry
// record of 20000, 40000 and 80000 months, the slot against the straightforward form.
//
// Prints one line per measurement: "fitness FAMILY MONTHS MODEL REPETITION US_PER_EVALUATION",
// "borrowing MONTHS MODEL REPETITION SECONDS_FOR_FOUR", then a summary of medians. Exits 1 when
// any two ways disagree.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "host/mex_api.h"
#include "params/registry.h"
#include "representation/bits.h"
#include "representation/datatypes.h"
#include "reservoir/reservoir.h"

namespace {

// The W4 reservoir: capacity, initial storage, final target, minimum and maximum release.
const double kCapacity = 250, kInitial = 250, kFinal = 0, kMin = 8, kMax = 60;

struct Series {
  std::vector<double> inflow, evaporation;
};

// The W4 record (bench/peers/w4_reservoir.m): a seasonal cycle, a slow swing and a fixed noise.
Series SeasonalSeries(int months) {
  Series s;
  const double pi = 3.14159265358979323846;
  for (int i = 0; i < months; ++i) {
    const double season = 1 + 0.8 * std::sin(2 * pi * i / 12);
    const double swing = 1 + 0.3 * std::sin(2 * pi * i / 97);
    const double noise = static_cast<double>((i * 7919 + 13) % 101) / 101;
    s.inflow.push_back(30 * season * swing * (0.5 + noise));
    s.evaporation.push_back(2 + 1.5 * std::sin(2 * pi * (i - 3) / 12));
  }
  return s;
}

// Wet for the first half, then dry: every dry month borrows back from the wet ones. The wet
// months bring less than the targets, so they release all they have and store nothing.
Series WetThenDry(int months) {
  Series s;
  for (int i = 0; i < months; ++i) {
    s.inflow.push_back(i < months / 2 ? 30.0 + (i % 7) : 0.0);
    s.evaporation.push_back(i < months / 2 ? 1.0 : 0.5);
  }
  return s;
}

uint64_t draw_state = 20261223;
uint64_t Draw() {
  draw_state = draw_state * 6364136223846793005ull + 1442695040888963407ull;
  return draw_state >> 17;
}

// ---- the tight loop, written from the model's description for penalty mode ----

// The position e in [-1, 1] of every target, for one of the three codes measured here.
enum Code { BIT8, UNSIGNED16, REAL8_8 };

// 2^k for the 8-bit exponents of the real code.
double power_of_two[256];

// A sign bit and 7 bits of magnitude, without a branch on the sign.
inline int SignMagnitude8(unsigned v) {
  const int negative = static_cast<int>(v >> 7);
  return (static_cast<int>(v & 0x7Fu) ^ -negative) + negative;
}

double TightLoop(Code code, const unsigned char* bits, const Series& s, int targets, double penalty_weight,
                 double* target, double* firm) {
  const double mid = (kMin + kMax) / 2.0;
  const double span = kMax - kMin;
  for (int j = 0; j < targets; ++j) {
    double e;
    if (code == BIT8) {
      e = (bits[j] - 127.5) / 127.5;
    } else if (code == UNSIGNED16) {
      e = (((bits[2 * j] << 8) | bits[2 * j + 1]) - 32767.5) / 32767.5;
    } else {
      // Mantissa then exponent, each a sign and 7 bits: m / 2^7 x 2^exponent.
      e = SignMagnitude8(bits[2 * j]) * (1.0 / 128.0) * power_of_two[SignMagnitude8(bits[2 * j + 1]) + 128];
    }
    target[j] = mid + e * span / 2.0;
    firm[j] = target[j];
  }
  double storage = kInitial;
  const int months = static_cast<int>(s.inflow.size());
  for (int i = 0, r = 0; i < months; ++i) {
    const double water = storage + s.inflow[i] - s.evaporation[i];
    const double release = water < target[r] ? water : target[r];
    storage = water - release;
    if (storage > kCapacity) storage = kCapacity;
    firm[r] = release < firm[r] ? release : firm[r];
    if (++r == targets) r = 0;
  }
  const double penalty = -(kMax * penalty_weight) / targets;
  double fitness = 0.0;
  for (int j = 0; j < targets; ++j) {
    const double share = firm[j] / targets;
    fitness += firm[j] - kMin >= kMin / -1000.0 ? share : penalty;
  }
  return fitness;
}

// ---- measurement ----

double SecondsOf(const std::function<void()>& body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The nine inputs of a run on s: mode, penalty weight and the row count of the inflow matrix.
std::vector<mxArray*> Inputs(const Series& s, int rows, double mode, double penalty_weight,
                             double capacity = kCapacity) {
  const size_t months = s.inflow.size();
  mxArray* inflow = mxCreateDoubleMatrix(static_cast<mwSize>(rows), months / rows, mxREAL);
  mxArray* evaporation = mxCreateDoubleMatrix(months, 1, mxREAL);
  std::copy(s.inflow.begin(), s.inflow.end(), mxGetPr(inflow));
  std::copy(s.evaporation.begin(), s.evaporation.end(), mxGetPr(evaporation));
  std::vector<mxArray*> in = {inflow, evaporation};
  for (double v : {capacity, kInitial, kFinal, kMin, kMax, mode, penalty_weight}) in.push_back(mxCreateDoubleScalar(v));
  return in;
}

void StartRun(const std::vector<mxArray*>& in) {
  std::vector<const mxArray*> inputs(in.begin(), in.end());
  ReservoirStartRun(inputs.data(), 9, 1);
}

// The model as it was evaluated before: every gene through the datatype's slot, the full record.
double Straightforward(OvChromosome* c) {
  ReservoirModel& m = ReservoirModelInForce();
  for (int j = 0; j < m.decision_count; ++j) m.target[j] = ReservoirDecode(c, j);
  ReservoirSimulate();
  return ReservoirScore();
}

double Builtin(OvChromosome* c) {
  double fitness = 0.0;
  ReservoirFitness(c, &fitness);
  return fitness;
}

struct Family {
  const char* name;
  const char* datatype;
  const char* size_parameter;
  const char* size;
  Code code;
  int bits_per_target;
};

bool agreed = true;
// Where the timed loops put their results, so that no evaluation is left out.
volatile double sink = 0.0;

void CompareFamily(const Family& f, int repetitions, std::vector<std::string>& summary) {
  const int months = 600;
  const Series s = SeasonalSeries(months);
  if (f.size_parameter != nullptr) OvSetParameter(f.size_parameter, f.size);
  OvSetParameter("datatype", f.datatype);
  StartRun(Inputs(s, months, 3, 1));
  const int count = 64;
  const int length = months * f.bits_per_target;
  std::vector<std::vector<unsigned char>> genes(count, std::vector<unsigned char>(OvStringBytes(length)));
  for (auto& g : genes) {
    if (f.code == REAL8_8) {
      // As a run starts them: uniform in [-1, 1].
      for (int j = 0; j < months; ++j) {
        OvActions.datatype_set_real(g.data(), j, 2.0 * static_cast<double>(Draw() % 1000001) / 1e6 - 1.0);
      }
    } else {
      for (unsigned char& b : g) b = static_cast<unsigned char>(Draw());
    }
  }
  std::vector<OvChromosome> chromosomes;
  for (auto& g : genes) chromosomes.push_back(OvChromosome{length, g.data()});
  std::vector<double> target(months), firm(months);

  bool same = true;
  for (OvChromosome& c : chromosomes) {
    const double built_in = Builtin(&c);
    const double tight = TightLoop(f.code, c.bits, s, months, 1.0, target.data(), firm.data());
    const double before = Straightforward(&c);
    if (!SameBits(built_in, tight) || !SameBits(built_in, before)) {
      std::printf("DISAGREE %s: built-in %.17g tight %.17g straightforward %.17g\n", f.name, built_in, tight, before);
      same = false;
      agreed = false;
    }
  }
  // Each repetition times the three in turn, so that a change in the machine's load falls on all.
  const int passes = 20;
  std::vector<double> built_in_us, tight_us, before_us;
  const double per = 1e6 / (passes * count);
  for (int rep = 1; rep <= repetitions; ++rep) {
    built_in_us.push_back(per * SecondsOf([&] {
                            for (int p = 0; p < passes; ++p)
                              for (OvChromosome& c : chromosomes) sink = sink + Builtin(&c);
                          }));
    tight_us.push_back(per * SecondsOf([&] {
                         for (int p = 0; p < passes; ++p)
                           for (OvChromosome& c : chromosomes)
                             sink = sink + TightLoop(f.code, c.bits, s, months, 1.0, target.data(), firm.data());
                       }));
    before_us.push_back(per * SecondsOf([&] {
                          for (int p = 0; p < passes; ++p)
                            for (OvChromosome& c : chromosomes) sink = sink + Straightforward(&c);
                        }));
    std::printf("fitness %s %d built-in %d %.4f\n", f.name, months, rep, built_in_us.back());
    std::printf("fitness %s %d tight %d %.4f\n", f.name, months, rep, tight_us.back());
    std::printf("fitness %s %d straightforward %d %.4f\n", f.name, months, rep, before_us.back());
  }
  ReservoirEndRun();
  char line[256];
  std::snprintf(line, sizeof line, "| %s | %.2f | %.2f | %.2f | %.2f x | %s |", f.name, Median(before_us),
                Median(built_in_us), Median(tight_us), Median(built_in_us) / Median(tight_us),
                same ? "yes, all 64" : "NO");
  summary.push_back(line);
}

void BorrowingCurve(int repetitions, int straightforward_repetitions, std::vector<std::string>& summary) {
  OvSetParameter("datatype", "bit");
  for (int months : {20000, 40000, 80000}) {
    const Series s = WetThenDry(months);
    // Sixteen seasonal targets of 8 bits, all near B, and room to hold back all that the wet
    // months released above A.
    StartRun(Inputs(s, 16, 2, 0, 1e7));
    std::vector<std::vector<unsigned char>> genes(4, std::vector<unsigned char>(16));
    for (auto& g : genes)
      for (unsigned char& b : g) b = static_cast<unsigned char>(200 + Draw() % 56);
    std::vector<OvChromosome> chromosomes;
    for (auto& g : genes) chromosomes.push_back(OvChromosome{128, g.data()});
    std::vector<double> now, before;
    for (int rep = 1; rep <= repetitions; ++rep) {
      now.push_back(SecondsOf([&] {
        for (OvChromosome& c : chromosomes) sink = sink + Builtin(&c);
      }));
      std::printf("borrowing %d built-in %d %.6f\n", months, rep, now.back());
      if (rep <= straightforward_repetitions) {
        before.push_back(SecondsOf([&] {
          for (OvChromosome& c : chromosomes) sink = sink + Straightforward(&c);
        }));
        std::printf("borrowing %d straightforward %d %.6f\n", months, rep, before.back());
      }
    }
    for (OvChromosome& c : chromosomes) {
      if (!SameBits(Builtin(&c), Straightforward(&c))) {
        std::printf("DISAGREE borrowing at %d months\n", months);
        agreed = false;
      }
    }
    ReservoirEndRun();
    char line[160];
    std::snprintf(line, sizeof line, "| %d | %.4f | %.6f |", months, Median(before), Median(now));
    summary.push_back(line);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  for (int k = -128; k < 128; ++k) power_of_two[k + 128] = std::ldexp(1.0, k);
  std::vector<std::string> fitness_lines, borrowing_lines;
  HostResult run = HostRun([&] {
    OvSetParameter("real_mantissa", "8");
    OvSetParameter("real_exponent", "8");
    const Family families[] = {
        {"bit", "bit", nullptr, nullptr, BIT8, 8},
        {"integer", "integer", "integer_size", "16", UNSIGNED16, 16},
        {"real", "real", nullptr, nullptr, REAL8_8, 16},
    };
    for (const Family& f : families) CompareFamily(f, quick ? 3 : 15, fitness_lines);
    BorrowingCurve(quick ? 1 : 5, quick ? 1 : 3, borrowing_lines);
  });
  if (!run.ok) {
    std::printf("run failed: %s\n", run.error.c_str());
    return 1;
  }
  std::printf("\n600 months, penalty mode, one target per month; microseconds per evaluation (medians)\n");
  std::printf("| genes | straightforward form | built-in | tight loop | built-in / tight | same fitness |\n|---|---|---|---|---|---|\n");
  for (const std::string& l : fitness_lines) std::printf("%s\n", l.c_str());
  std::printf("\nborrowing mode, wet then dry, four evaluations (seconds, medians)\n");
  std::printf("| months | straightforward form | built-in |\n|---|---|---|\n");
  for (const std::string& l : borrowing_lines) std::printf("%s\n", l.c_str());
  std::printf("\n%s\n", agreed ? "all three ways agree bit for bit" : "DISAGREEMENT (see above)");
  return agreed ? 0 : 1;
}
