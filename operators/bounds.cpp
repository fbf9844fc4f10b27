// Bounds per gene: the lower_bounds and upper_bounds settings, and keeping every gene inside them.
#include "operators/bounds.h"

#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/pool.h"
#include "engine/random.h"
#include "params/parameters.h"
#include "report/output.h"
#include "representation/bits.h"
#include "representation/datatypes.h"
#include "representation/genes.h"


// Raw ranges, one entry per gene up to the last gene that differs from those after it; later
// genes share the last entry.

static inline int OvBoundEntry(int gene) {
  const int last = static_cast<int>(ov_engine->bounds.raw_low.size()) - 1;
  return gene < last ? gene : last;
}

double OvBoundLow(int gene) { return ov_engine->bounds.raw_low[OvBoundEntry(gene)]; }
double OvBoundHigh(int gene) { return ov_engine->bounds.raw_high[OvBoundEntry(gene)]; }
double OvInitLow(int gene) { return ov_engine->bounds.init_low[OvBoundEntry(gene)]; }
double OvInitHigh(int gene) { return ov_engine->bounds.init_high[OvBoundEntry(gene)]; }

double OvWithinBounds(int gene, double x) {
  const int k = OvBoundEntry(gene);
  return !(x >= ov_engine->bounds.raw_low[k]) ? ov_engine->bounds.raw_low[k] : x > ov_engine->bounds.raw_high[k] ? ov_engine->bounds.raw_high[k] : x;
}

void OvClampToBounds(OvChromosome* c) {
  const int genes = OvGeneCount(c);
  const std::vector<char>& whole = ov_engine->bounds.whole;
  for (int g = 0; g < genes; ++g) {
    const int k = OvBoundEntry(g);
    double x = OvActions.datatype_get_real(c->bits, g);
    // A whole gene goes to the nearest whole number (halves away from 0), which its whole-number
    // range then holds.
    const bool round = static_cast<size_t>(g) < whole.size() && whole[static_cast<size_t>(g)] && std::isfinite(x) &&
                       std::round(x) != x;
    if (round) x = std::round(x);
    if (!(x >= ov_engine->bounds.raw_low[k])) {
      OvActions.datatype_set_real(c->bits, g, ov_engine->bounds.raw_low[k]);
    } else if (x > ov_engine->bounds.raw_high[k]) {
      OvActions.datatype_set_real(c->bits, g, ov_engine->bounds.raw_high[k]);
    } else if (round) {
      OvActions.datatype_set_real(c->bits, g, x);
    }
  }
}

void OvKeepPoolInBounds() {
  if (!ov_engine->bounds.in_force || ov_engine->pool.current_pool == nullptr) return;
  for (int i = 0; i < ov_engine->pool.current_pool->size; ++i) OvClampToBounds(ov_engine->pool.current_pool->members[i].chromosome);
}

double OvRandomWholeBetween(double lo, double hi) {
  if (lo >= INT_MIN && hi <= INT_MAX) return OvRandomBetween(static_cast<int>(lo), static_cast<int>(hi));
  // Beyond int (the 32-bit unsigned types): the same one draw, scaled in doubles.
  const double v = std::floor(lo + OvRandomUnit() * (hi - lo + 1.0));
  return v > hi ? hi : v;
}

// ---- reading the lists ----

static bool OvIsBlank(const char* text) {
  if (text == nullptr) return true;
  for (; *text != '\0'; ++text) {
    if (!std::isspace(static_cast<unsigned char>(*text))) return false;
  }
  return true;
}

static bool OvIsSeparator(char ch) { return ch == ',' || std::isspace(static_cast<unsigned char>(ch)); }

// The words of a list separated by blanks and/or commas.
static std::vector<std::string> OvListWords(const char* text) {
  std::vector<std::string> words;
  const char* p = text;
  while (true) {
    while (*p != '\0' && OvIsSeparator(*p)) ++p;
    if (*p == '\0') break;
    const char* start = p;
    while (*p != '\0' && !OvIsSeparator(*p)) ++p;
    words.emplace_back(start, static_cast<size_t>(p - start));
  }
  return words;
}

// Numbers separated by blanks and/or commas; anything else ends the run. The infinity on a list's
// own side (open, a negative one for lower_bounds) stands for no bound.
static std::vector<double> OvParseBoundList(const char* name, const char* text, double open) {
  std::vector<double> values;
  for (const std::string& token : OvListWords(text)) {
    char* end = nullptr;
    const double value = std::strtod(token.c_str(), &end);
    if (end == token.c_str() || *end != '\0') {
      OvFatalFormat("Parameter %s: \"%s\" is not a number; give numbers separated by blanks or commas", name,
                    token.c_str());
    }
    if (std::isnan(value) || (std::isinf(value) && value != open)) {
      OvFatalFormat("Parameter %s: value %d (%s) is not a bound; give a finite number, or %s for none on that side",
                    name, static_cast<int>(values.size()) + 1, token.c_str(), open < 0 ? "-Inf" : "Inf");
    }
    values.push_back(value);
  }
  if (values.empty()) OvFatalFormat("Parameter %s holds no number", name);
  const int length = OvParams.length;
  if (values.size() != 1 && static_cast<long long>(values.size()) != length) {
    OvFatalFormat("Parameter %s has %d values; give one for all genes or one per gene (length is %d)", name,
                  static_cast<int>(values.size()), length);
  }
  return values;
}

// whole_genes: gene numbers from 1, separated by blanks or commas. Gives a flag per gene (empty
// when the list is unset).
static std::vector<char> OvParseWholeGenes() {
  std::vector<char> whole;
  if (OvIsBlank(OvParams.whole_genes)) return whole;
  const int length = OvParams.length;
  if (length < 1) return whole;
  whole.assign(static_cast<size_t>(length), 0);
  for (const std::string& token : OvListWords(OvParams.whole_genes)) {
    char* end = nullptr;
    const double value = std::strtod(token.c_str(), &end);
    if (end == token.c_str() || *end != '\0' || !(value >= 1 && value <= length) || value != std::floor(value)) {
      OvFatalFormat("Parameter whole_genes: \"%s\" is not a gene number; give numbers from 1 to %d (length) "
                    "separated by blanks or commas", token.c_str(), length);
    }
    whole[static_cast<size_t>(value) - 1] = 1;
  }
  return whole;
}

// ---- raw ranges ----

namespace {

// One gene's bounds and how its raw values read through get_gene_real.
struct OvGeneProbe {
  int gene;
  double lower, upper;     // the bounds, as get_gene_real reads
  double factor;           // the scale factor, 1 when the gene is unscaled
  unsigned char* scratch;  // a string long enough to hold the gene
};

// Writes cand as the gene's raw value; gives the raw value held and how it reads.
double OvProbe(const OvGeneProbe& probe, double cand, double* value) {
  OvActions.datatype_set_real(probe.scratch, probe.gene, cand);
  *value = OvActions.get_gene_real(probe.scratch, probe.gene);
  return OvActions.datatype_get_real(probe.scratch, probe.gene);
}

bool OvInside(const OvGeneProbe& probe, double value) { return value >= probe.lower && value <= probe.upper; }

// Whether raw value cand is held as a value past the bound that its end of the raw range faces:
// the low raw end faces the lower bound, or the upper one when the scale factor is negative.
bool OvClearsBound(const OvGeneProbe& probe, double cand, int side) {
  double value = 0.0;
  OvProbe(probe, cand, &value);
  if (probe.factor == 0.0) return OvInside(probe, value);
  const bool faces_lower = (side > 0) == (probe.factor > 0.0);
  return faces_lower ? value >= probe.lower : value <= probe.upper;
}

// The raw value nearest to from, moving toward to (side +1 upward, -1 downward), that the datatype
// holds and that reads within the bounds; false when there is none. The codes are monotone, so the
// first value past the bound is found by doubling steps and then halving the last one.
bool OvInnerEnd(const OvGeneProbe& probe, double from, double to, int side, bool whole, double* out) {
  auto round = [whole, side](double x) { return whole ? (side > 0 ? std::ceil(x) : std::floor(x)) : x; };
  double ok = round(from);
  if (!OvClearsBound(probe, ok, side)) {
    ok = round(to);
    if (!OvClearsBound(probe, ok, side)) return false;
    double missed = round(from);
    double step = whole ? 1.0 : std::fmax(std::fabs(from) * DBL_EPSILON, DBL_MIN);
    for (int i = 0; i < 2200; ++i, step *= 2.0) {
      const double cand = round(from + side * step);
      if ((cand - ok) * side >= 0.0) break;
      if (OvClearsBound(probe, cand, side)) {
        ok = cand;
        break;
      }
      missed = cand;
    }
    for (int i = 0; i < 200; ++i) {
      const double mid = round(missed + (ok - missed) / 2.0);
      if (mid == missed || mid == ok) break;
      if (OvClearsBound(probe, mid, side)) {
        ok = mid;
      } else {
        missed = mid;
      }
    }
  }
  double value = 0.0;
  *out = OvProbe(probe, ok, &value);
  return OvInside(probe, value);
}

}  // namespace

// The raw range a gene's uniform initialiser draws from without bounds.
static void OvUnboundedInitRange(double* lo, double* hi) {
  const char* family = OvDatatypeFamily();
  // A symbol is drawn from its whole alphabet.
  if (std::strcmp(family, "integer") == 0 && std::strcmp(OvNameChoiceCurrent(&OvParams.datatype), "symbol") != 0) {
    *lo = OvTrunc32(OvParams.init_minimum);
    *hi = OvTrunc32(OvParams.init_maximum);
  } else if (std::strcmp(family, "real") == 0) {
    *lo = OvParams.init_minimum;
    *hi = OvParams.init_maximum;
  } else {
    bool whole = false;
    OvDatatypeValueRange(lo, hi, &whole);
  }
  if (*lo > *hi) std::swap(*lo, *hi);
}

// For a gene open on a side: the unbounded range, slid inside the bound it has when it lies wholly
// past it (so that the first pool is not piled on the bound), then cut to the raw ends.
static void OvOpenInitRange(double low, double high, bool whole, double* from, double* to) {
  double a = 0.0, b = 0.0;
  OvUnboundedInitRange(&a, &b);
  const double width = b - a;
  if (b < low) {
    a = low;
    b = low + width;
  } else if (a > high) {
    a = high - width;
    b = high;
  }
  a = std::fmax(a, low);
  b = std::fmin(b, high);
  if (whole) {
    a = std::ceil(a);
    b = std::floor(b);
  }
  if (!(a <= b) || !std::isfinite(a) || !std::isfinite(b)) {
    a = low;
    b = high;
  }
  *from = a;
  *to = b;
}

void OvBoundsSetup() {
  ov_engine->bounds.in_force = false;
  ov_engine->bounds.raw_low.clear();
  ov_engine->bounds.raw_high.clear();
  ov_engine->bounds.init_low.clear();
  ov_engine->bounds.init_high.clear();
  ov_engine->bounds.whole.clear();
  const bool has_lower = !OvIsBlank(OvParams.lower_bounds);
  const bool has_upper = !OvIsBlank(OvParams.upper_bounds);
  const std::vector<char> whole_genes = OvParseWholeGenes();
  if (!has_lower && !has_upper && whole_genes.empty()) return;
  const double none = std::numeric_limits<double>::infinity();
  const std::vector<double> lower =
      has_lower ? OvParseBoundList("lower_bounds", OvParams.lower_bounds, -none) : std::vector<double>{-none};
  const std::vector<double> upper =
      has_upper ? OvParseBoundList("upper_bounds", OvParams.upper_bounds, none) : std::vector<double>{none};
  const size_t given = lower.size() > upper.size() ? lower.size() : upper.size();
  bool any_side = false;
  for (size_t i = 0; i < given; ++i) {
    const double l = lower[lower.size() == 1 ? 0 : i];
    const double u = upper[upper.size() == 1 ? 0 : i];
    if (l > u) {
      OvFatalFormat("Gene %d: lower_bounds %.15g is above upper_bounds %.15g", static_cast<int>(i) + 1, l, u);
    }
    any_side = any_side || std::isfinite(l) || std::isfinite(u);
  }
  // Open on every side: no bounds at all, so genes go as they would without the lists.
  if (!any_side && whole_genes.empty()) return;

  // Genes differ only in their bounds and scale factors; past both lists they all read alike.
  const int length = OvParams.length;
  const bool scaled = ov_engine->representation.scale_factor != nullptr && ov_engine->representation.scale_offset != nullptr && ov_engine->representation.scale_count > 0;
  long long entries = given > 1 || !whole_genes.empty() ? length : 1;
  if (given == 1 && whole_genes.empty() && scaled) entries = ov_engine->representation.scale_count < length ? ov_engine->representation.scale_count + 1LL : length;
  const int gene_size = ov_engine->representation.gene_size;
  // Pool creation refuses such a chromosome with its own message.
  if (length < 1 || gene_size < 1 || entries * gene_size > INT_MAX) return;

  double type_low = 0.0, type_high = 0.0;
  bool whole = false;
  OvDatatypeValueRange(&type_low, &type_high, &whole);
  std::vector<unsigned char> scratch(static_cast<size_t>(OvStringBytes(static_cast<int>(entries * gene_size))));
  ov_engine->bounds.raw_low.resize(static_cast<size_t>(entries));
  ov_engine->bounds.raw_high.resize(static_cast<size_t>(entries));
  ov_engine->bounds.init_low.resize(static_cast<size_t>(entries));
  ov_engine->bounds.init_high.resize(static_cast<size_t>(entries));
  for (int g = 0; g < entries; ++g) {
    const double l = lower[lower.size() == 1 ? 0 : g];
    const double u = upper[upper.size() == 1 ? 0 : g];
    const bool closed = std::isfinite(l) && std::isfinite(u);
    OvGeneProbe probe{g, l, u, 1.0, scratch.data()};
    double from = l, to = u;
    if (scaled && g < ov_engine->representation.scale_count) {
      const double f = ov_engine->representation.scale_factor[g], o = ov_engine->representation.scale_offset[g];
      probe.factor = f;
      from = f > 0.0 ? (l - o) / f : (u - o) / f;
      to = f > 0.0 ? (u - o) / f : (l - o) / f;
      if (f == 0.0 || (closed && (!std::isfinite(from) || !std::isfinite(to)))) {
        from = type_low;
        to = type_high;
      }
      // An open side reaches the end of the datatype's range.
      if (!std::isfinite(from)) from = type_low;
      if (!std::isfinite(to)) to = type_high;
    }
    from = std::fmax(from, type_low);
    to = std::fmin(to, type_high);
    double low = 0.0, high = 0.0;
    if (!(from <= to) || !OvInnerEnd(probe, from, to, +1, whole, &low) ||
        !OvInnerEnd(probe, to, from, -1, whole, &high) || !(low <= high)) {
      const bool scaled_gene = scaled && g < ov_engine->representation.scale_count;
      OvFatalFormat("Gene %d: datatype %s holds no value from lower_bounds %.15g to upper_bounds %.15g%s", g + 1,
                    OvNameChoiceCurrent(&OvParams.datatype), l, u,
                    scaled_gene ? " once its scale factor and offset are applied" : "");
    }
    ov_engine->bounds.raw_low[g] = low;
    ov_engine->bounds.raw_high[g] = high;
    ov_engine->bounds.init_low[g] = low;
    ov_engine->bounds.init_high[g] = high;
    if (!closed) OvOpenInitRange(low, high, whole, &ov_engine->bounds.init_low[g], &ov_engine->bounds.init_high[g]);
    if (!whole_genes.empty() && whole_genes[static_cast<size_t>(g)]) {
      // A whole gene's range is the whole numbers within its bounds.
      low = std::ceil(low);
      high = std::floor(high);
      if (!(low <= high)) {
        OvFatalFormat("Gene %d is in whole_genes but holds no whole number from lower_bounds %.15g to upper_bounds %.15g",
                      g + 1, l, u);
      }
      ov_engine->bounds.raw_low[g] = low;
      ov_engine->bounds.raw_high[g] = high;
      ov_engine->bounds.init_low[g] = std::ceil(ov_engine->bounds.init_low[g]);
      ov_engine->bounds.init_high[g] = std::floor(ov_engine->bounds.init_high[g]);
      if (!(ov_engine->bounds.init_low[g] <= ov_engine->bounds.init_high[g])) {
        ov_engine->bounds.init_low[g] = low;
        ov_engine->bounds.init_high[g] = high;
      }
    }
  }
  if (!whole_genes.empty()) ov_engine->bounds.whole = whole_genes;
  ov_engine->bounds.in_force = true;
}
