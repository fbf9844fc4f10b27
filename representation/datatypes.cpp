// The thirteen datatypes: per-datatype gene access, the datatype action, scaling and distances.
#include "representation/datatypes.h"

#include <bitset>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/actions.h"
#include "engine/plan.h"
#include "operators/init.h"
#include "operators/mutation.h"
#include "params/parameters.h"
#include "report/output.h"
#include "representation/bits.h"
#include "representation/genes.h"
#include "representation/text_forms.h"


// ---- Public accessors (slot defaults) ----

// Genes past the end of the scale arrays pass unscaled rather than read outside them.
double OvGetGeneReal(unsigned char* bits, int gene) {
  double r = OvActions.datatype_get_real(bits, gene);
  // The cast to unsigned lets one comparison reject both ends: gene -1 becomes 4294967295, which
  // is never below the count, so a negative index also skips the arrays.
  if (ov_engine->representation.scale_factor != nullptr && static_cast<unsigned>(gene) < static_cast<unsigned>(ov_engine->representation.scale_count))
    r = r * ov_engine->representation.scale_factor[gene] + ov_engine->representation.scale_offset[gene];
  return r;
}

// The exact reverse of OvGetGeneReal: the offset comes off before the division. With factor 2 and
// offset 1, setting 7 stores a raw 3, which reads back as 3 * 2 + 1 = 7.
int OvSetGeneReal(unsigned char* bits, int gene, double value) {
  if (ov_engine->representation.scale_factor != nullptr && static_cast<unsigned>(gene) < static_cast<unsigned>(ov_engine->representation.scale_count))
    value = (value - ov_engine->representation.scale_offset[gene]) / ov_engine->representation.scale_factor[gene];
  return OvActions.datatype_set_real(bits, gene, value);
}

// Integer access goes straight to the datatype's slot and ignores the scale arrays, so with
// scaling set a gene's integer and real readings can differ by more than a fraction.
int OvGetGeneInteger(unsigned char* bits, int gene) { return OvActions.datatype_get_integer(bits, gene); }
int OvSetGeneInteger(unsigned char* bits, int gene, int value) {
  return OvActions.datatype_set_integer(bits, gene, value);
}

int OvGeneSize() { return ov_engine->representation.gene_size; }

// ---- bit ----

int OvBitGeneSize() { return 1; }
double OvBitGetReal(unsigned char* bits, int gene) { return OvBitGet(bits, gene); }
int OvBitGetInteger(unsigned char* bits, int gene) { return OvBitGet(bits, gene); }
int OvBitSetReal(unsigned char* bits, int gene, double value) {
  OvBitPut(bits, gene, value != 0.0);  // NaN counts as non-zero
  return 0;
}
// A gene is one bit, so 2 and -1 both store a 1.
int OvBitSetInteger(unsigned char* bits, int gene, int value) {
  OvBitPut(bits, gene, value != 0);
  return 0;
}

// ---- integer, unsigned_integer, real, symbol: bit fields at gene x gene size ----

static int OvCurrentGeneSize() { return ov_engine->representation.gene_size; }

// A gene's first bit is its index times gene_size, while the width decoded comes from
// integer_size. OvCheckedIntegerSize feeds both, which keeps them equal: at size 12, gene 3 takes
// bits 36 to 47.
static int OvIntegerGetInteger(unsigned char* bits, int gene) {
  return OvBitsToSigned(bits, gene * ov_engine->representation.gene_size, OvParams.integer_size);
}
static double OvIntegerGetReal(unsigned char* bits, int gene) { return OvIntegerGetInteger(bits, gene); }
static int OvIntegerSetInteger(unsigned char* bits, int gene, int value) {
  OvSignedToBits(bits, gene * ov_engine->representation.gene_size, OvParams.integer_size, value);
  return 0;
}
static int OvIntegerSetReal(unsigned char* bits, int gene, double value) {
  return OvIntegerSetInteger(bits, gene, OvTrunc32(value));
}

static int OvUnsignedGetInteger(unsigned char* bits, int gene) {
  return OvBitsToUnsigned(bits, gene * ov_engine->representation.gene_size, OvParams.integer_size);
}
static double OvUnsignedGetReal(unsigned char* bits, int gene) {
  // The integer getter returns an int, so a 32-bit gene with its top bit set comes back negative.
  // The cast restores it: a gene of 32 ones reads as -1 there and as 4294967295 here.
  return static_cast<uint32_t>(OvUnsignedGetInteger(bits, gene));
}
static int OvUnsignedSetInteger(unsigned char* bits, int gene, int value) {
  OvUnsignedToBits(bits, gene * ov_engine->representation.gene_size, OvParams.integer_size, static_cast<uint32_t>(value));
  return 0;
}
static int OvUnsignedSetReal(unsigned char* bits, int gene, double value) {
  // Goes through 64 bits because a value from 2^31 to 2^32 - 1, such as 3000000000, fits an
  // unsigned gene but not a signed 32-bit integer. The last cast keeps the low 32 bits.
  OvUnsignedToBits(bits, gene * ov_engine->representation.gene_size, OvParams.integer_size,
                   static_cast<uint32_t>(static_cast<uint64_t>(OvTrunc64(value))));
  return 0;
}

// The gene is a mantissa field and an exponent field side by side; OvCheckedRealSize makes
// gene_size the sum of the two widths, so neighbouring genes neither overlap nor leave gaps.
static double OvRealGetReal(unsigned char* bits, int gene) {
  return OvBitsToReal(bits, gene * ov_engine->representation.gene_size, OvParams.real_mantissa, OvParams.real_exponent);
}
static int OvRealGetInteger(unsigned char* bits, int gene) { return OvTrunc32(OvRealGetReal(bits, gene)); }
static int OvRealSetReal(unsigned char* bits, int gene, double value) {
  OvRealToBits(bits, gene * ov_engine->representation.gene_size, OvParams.real_mantissa, OvParams.real_exponent, value);
  return 0;
}
static int OvRealSetInteger(unsigned char* bits, int gene, int value) {
  return OvRealSetReal(bits, gene, static_cast<double>(value));
}

// The symbol code is given the size of the alphabet, not a bit width; only the gene's position
// depends on gene_size, which OvCheckedSymbolSize derives from that same alphabet.
static int OvSymbolGetInteger(unsigned char* bits, int gene) {
  return OvBitsToSymbol(bits, gene * ov_engine->representation.gene_size, OvParams.alphabet_size);
}
static double OvSymbolGetReal(unsigned char* bits, int gene) { return OvSymbolGetInteger(bits, gene); }
static int OvSymbolSetInteger(unsigned char* bits, int gene, int value) {
  OvSymbolToBits(bits, gene * ov_engine->representation.gene_size, OvParams.alphabet_size, static_cast<uint32_t>(value));
  return 0;
}
static int OvSymbolSetReal(unsigned char* bits, int gene, double value) {
  OvSymbolToBits(bits, gene * ov_engine->representation.gene_size, OvParams.alphabet_size,
                 static_cast<uint32_t>(static_cast<uint64_t>(OvTrunc64(value))));
  return 0;
}

// ---- native types: element i of an array overlaid on the bytes, in host byte order ----

template <typename T>
static T OvNativeLoad(const unsigned char* bits, int gene) {
  T value;
  // Copying the bytes avoids reading through a cast pointer, which would break the alignment and
  // aliasing rules for a byte buffer. The index is widened to size_t before multiplying, so the
  // offset is not limited to the range of int.
  std::memcpy(&value, bits + static_cast<size_t>(gene) * sizeof(T), sizeof(T));
  return value;
}

template <typename T>
static void OvNativeStore(unsigned char* bits, int gene, T value) {
  std::memcpy(bits + static_cast<size_t>(gene) * sizeof(T), &value, sizeof(T));
}

// Integer elements are written through their unsigned type, so out-of-range values wrap.
#define OV_NATIVE_INTEGER(Name, Signed, Unsigned, read_real, truncated)                                     \
  static int Name##GetInteger(unsigned char* bits, int gene) {                                          \
    return static_cast<int>(static_cast<Signed>(OvNativeLoad<Unsigned>(bits, gene)));                   \
  }                                                                                                     \
  static double Name##GetReal(unsigned char* bits, int gene) { return read_real; }                        \
  static int Name##SetInteger(unsigned char* bits, int gene, int value) {                               \
    OvNativeStore<Unsigned>(bits, gene, static_cast<Unsigned>(value));                                  \
    return 0;                                                                                           \
  }                                                                                                     \
  static int Name##SetReal(unsigned char* bits, int gene, double value) {                               \
    OvNativeStore<Unsigned>(bits, gene, static_cast<Unsigned>(truncated));                                \
    return 0;                                                                                           \
  }

// The last two macro arguments are expressions pasted into the bodies, where bits, gene and value
// are in scope. Storing 200 through OvNativeCharSetInteger writes byte 0xC8, which reads back as
// -56. OvNativeUnsignedInt needs its own pair: its integer getter turns the upper half of the
// range negative, so its real getter loads the uint32_t directly, and its real setter goes through
// 64 bits.
OV_NATIVE_INTEGER(OvNativeChar, int8_t, uint8_t, OvNativeCharGetInteger(bits, gene), OvTrunc32(value))
OV_NATIVE_INTEGER(OvNativeUnsignedChar, uint8_t, uint8_t, OvNativeUnsignedCharGetInteger(bits, gene),
                  OvTrunc32(value))
OV_NATIVE_INTEGER(OvNativeShort, int16_t, uint16_t, OvNativeShortGetInteger(bits, gene), OvTrunc32(value))
OV_NATIVE_INTEGER(OvNativeUnsignedShort, uint16_t, uint16_t, OvNativeUnsignedShortGetInteger(bits, gene),
                  OvTrunc32(value))
OV_NATIVE_INTEGER(OvNativeInt, int32_t, uint32_t, OvNativeIntGetInteger(bits, gene), OvTrunc32(value))
OV_NATIVE_INTEGER(OvNativeUnsignedInt, int32_t, uint32_t, OvNativeLoad<uint32_t>(bits, gene),
                  static_cast<uint64_t>(OvTrunc64(value)))

#undef OV_NATIVE_INTEGER

static int OvNativeFloatGetInteger(unsigned char* bits, int gene) { return OvTrunc32(OvNativeLoad<float>(bits, gene)); }
static double OvNativeFloatGetReal(unsigned char* bits, int gene) { return OvNativeLoad<float>(bits, gene); }
// A float holds 24 significant bits, so larger integers may be rounded: 16777217 is stored as
// 16777216.
static int OvNativeFloatSetInteger(unsigned char* bits, int gene, int value) {
  OvNativeStore<float>(bits, gene, static_cast<float>(value));
  return 0;
}
// Narrowing to float rounds, so a value such as 0.1 does not read back as exactly the double that
// was set.
static int OvNativeFloatSetReal(unsigned char* bits, int gene, double value) {
  OvNativeStore<float>(bits, gene, static_cast<float>(value));
  return 0;
}

static int OvNativeDoubleGetInteger(unsigned char* bits, int gene) { return OvTrunc32(OvNativeLoad<double>(bits, gene)); }
static double OvNativeDoubleGetReal(unsigned char* bits, int gene) { return OvNativeLoad<double>(bits, gene); }
// Every 32-bit integer is exact in a double, so unlike the float version this loses nothing.
static int OvNativeDoubleSetInteger(unsigned char* bits, int gene, int value) {
  OvNativeStore<double>(bits, gene, static_cast<double>(value));
  return 0;
}
static int OvNativeDoubleSetReal(unsigned char* bits, int gene, double value) {
  OvNativeStore<double>(bits, gene, value);
  return 0;
}

// Gathers the kind, gene size and widths into a value the caller can hold, so that OvReadRawReals
// needs neither the engine nor the parameters. The copy must be taken again after the datatype or
// its sizes change.
OvRawRealCode OvRawRealCodeInForce() {
  OvRawRealCode code = {OV_RAW_REAL_OTHER, ov_engine->representation.gene_size, OvParams.real_mantissa, OvParams.real_exponent};
  code.kind = OvPlanRawRealKind();
  return code;
}

// OvSignedFromField with the sign applied arithmetically: a branch on random sign bits costs a
// misprediction for every other gene.
static inline int32_t SignedFromFieldWithoutBranch(uint64_t field, int w) {
  // Bits above the w-bit field are masked off here and in the sign below, so a caller may pass a
  // word that still has another field above this one. At width 1 the mask is 0 and the result is 0
  // whatever the bit.
  const uint32_t magnitude = static_cast<uint32_t>(field & ((uint64_t{1} << (w - 1)) - 1));
  const uint32_t negative = static_cast<uint32_t>((field >> (w - 1)) & 1u);
  // When negative is 1, the xor with all ones followed by adding 1 is two's complement negation;
  // when it is 0, both steps do nothing. With w = 8, field 0x85 has magnitude 5 and sign 1, giving
  // -5, and 0x80 gives plain 0.
  return static_cast<int32_t>((magnitude ^ (0u - negative)) + negative);
}

// OvBitsToReal for genes 0 .. count-1 of widths mb and eb (1 to 32, mb + eb <= 57), each gene's
// field gathered in one big-endian 8-byte load wherever the 8 bytes lie inside the genes.
static void OvReadCodedReals(const unsigned char* bits, int count, int mb, int eb, double* out) {
  const int w = mb + eb;
  // The bytes the genes occupy, rounded up: 3 genes of 10 bits are 30 bits, hence 4 bytes. This is
  // the limit that the 8-byte loads below must not cross.
  const int64_t bytes = (static_cast<int64_t>(count) * w + 7) / 8;
  const double mantissa_scale = OvPowerOfTwo(1 - mb);
  for (int i = 0; i < count; ++i) {
    const int64_t p = static_cast<int64_t>(i) * w;
    uint64_t field;
    // Only the last few genes fail this test. With 10 genes of 16 bits in 20 bytes, gene 6 starts
    // at byte 12 and loads up to byte 20, while gene 7 starts at byte 14 and is gathered bit by
    // bit instead.
    if ((p >> 3) + 8 <= bytes) {
      uint64_t word;
      std::memcpy(&word, bits + (p >> 3), 8);
      // On a little-endian host the swap puts the first byte at the top of the word. The left
      // shift drops up to 7 bits of the gene before, and the right shift drops what follows. Those
      // 7 bits are why a field may be at most 57 bits wide. At width 10, gene 1 starts at bit 10,
      // so it loads from byte 1, then shifts left 2 and right 54.
      field = (__builtin_bswap64(word) << (p & 7)) >> (64 - w);
    } else {
      field = OvGatherBits(bits, static_cast<int>(p), w);
    }
    // The exponent is the low eb bits of the field and the mantissa lies above it, so the mantissa
    // needs a shift while the exponent relies on the masking in SignedFromFieldWithoutBranch.
    const int32_t e = SignedFromFieldWithoutBranch(field, eb);
    const int32_t m = SignedFromFieldWithoutBranch(field >> eb, mb);
    // The mantissa as a fraction is 0 or between 2^-31 and 1 in size, so for exponents within 900
    // the product stays among normal doubles and the scaling by powers of two is exact.
    if (e >= -900 && e <= 900) {
      out[i] = static_cast<double>(m) * mantissa_scale * OvPowerOfTwo(e);
    } else {
      // Far exponents go through ldexp, which yields infinity on overflow and a subnormal or zero
      // on underflow, such as infinity for any non-zero mantissa at exponent 2000.
      out[i] = std::ldexp(static_cast<double>(m) / std::ldexp(1.0, mb - 1), e);
    }
  }
}

// The default code, 8 bits of mantissa then 8 of exponent: each gene is two whole bytes, and an
// exponent of 8 bits keeps every value inside the range where the scalings are exact.
static void OvReadRealsOfTwoBytes(const unsigned char* bits, int count, double* out) {
  const double mantissa_scale = OvPowerOfTwo(1 - 8);
  for (int i = 0; i < count; ++i) {
    // Mantissa byte first, then exponent byte. Bytes 0x40 and 0x02 give 64 / 128 = 0.5 and
    // exponent 2, so the gene reads 2.0.
    const int32_t m = SignedFromFieldWithoutBranch(bits[2 * i], 8);
    const int32_t e = SignedFromFieldWithoutBranch(bits[2 * i + 1], 8);
    out[i] = static_cast<double>(m) * mantissa_scale * OvPowerOfTwo(e);
  }
}

// Picks the quickest reader whose conditions the code meets. All paths must give the value that
// the datatype's own get_real would, so a change to the real code has to be made in each of them.
void OvReadRawReals(const OvRawRealCode& code, const unsigned char* bits, int count, double* out) {
  switch (code.kind) {
    case OV_RAW_REAL_CODED:
      if (code.mantissa == 8 && code.exponent == 8 && code.gene_size == 16) {
        OvReadRealsOfTwoBytes(bits, count, out);
        break;
      }
      // The limits of 32 and 25 keep a gene within the 57 bits OvReadCodedReals can take from one
      // load. The gene size must equal the two widths because that reader places genes by their
      // sum alone.
      if (code.mantissa >= 1 && code.mantissa <= 32 && code.exponent >= 1 && code.exponent <= 25 &&
          code.gene_size == code.mantissa + code.exponent) {
        OvReadCodedReals(bits, count, code.mantissa, code.exponent, out);
        break;
      }
      // Slower route for the remaining widths, such as a 30-bit exponent, decoding one gene at a
      // time.
      for (int i = 0; i < count; ++i) out[i] = OvBitsToReal(bits, i * code.gene_size, code.mantissa, code.exponent);
      break;
    case OV_RAW_REAL_FLOAT:
      for (int i = 0; i < count; ++i) out[i] = OvNativeLoad<float>(bits, i);
      break;
    case OV_RAW_REAL_DOUBLE:
      for (int i = 0; i < count; ++i) out[i] = OvNativeLoad<double>(bits, i);
      break;
    // Under OV_RAW_REAL_OTHER nothing is written to out, so the caller has to fetch those genes
    // through the slot.
    default:
      break;
  }
}

static int OvGeneSize8() { return 8; }
static int OvGeneSize16() { return 16; }
static int OvGeneSize32() { return 32; }
static int OvGeneSize64() { return 64; }

// ---- distances ----

int OvDistanceBits(OvChromosome* a, OvChromosome* b, double* out) {
  // Here length counts bits. The xor leaves a 1 wherever the two differ, and the distance is the
  // number of ones. Only a's length is consulted, so b must have at least as many bits.
  int n = a->length;
  int whole = n / 8;
  long count = 0;
  for (int i = 0; i < whole; ++i) count += static_cast<long>(std::bitset<8>(static_cast<unsigned>(a->bits[i] ^ b->bits[i])).count());
  int rest = n % 8;
  // With no bits left over there is no partial byte to read. For 12 bits, one whole byte is
  // compared, rest is 4 and the mask is 0xF0, so the second byte adds only its top four bits.
  if (rest != 0) {
    // The spare low-order bits of the last byte carry no meaning.
    unsigned mask = (0xFFu << (8 - rest)) & 0xFFu;
    count += static_cast<long>(std::bitset<8>(static_cast<unsigned>(a->bits[whole] ^ b->bits[whole]) & mask).count());
  }
  *out = static_cast<double>(count);
  return 0;
}

// Counts the genes that differ, however far apart their values are: symbols 0 and 4 are as distant
// as 0 and 1. The symbol row uses it because its numbers are labels without a magnitude.
static int OvDistanceGenes(OvChromosome* a, OvChromosome* b, double* out) {
  int genes = OvGeneCount(a);
  long count = 0;
  for (int i = 0; i < genes; ++i) {
    if (OvActions.get_gene_integer(a->bits, i) != OvActions.get_gene_integer(b->bits, i)) ++count;
  }
  *out = static_cast<double>(count);
  return 0;
}

// The sum of squared differences, with no square root taken: genes (1, 5) and (4, 1) give 9 + 16 =
// 25. It reads the datatype slots directly, so scale factors do not affect the distance.
static int OvDistanceSquared(OvChromosome* a, OvChromosome* b, double* out) {
  int genes = OvGeneCount(a);
  double sum = 0.0;
  for (int i = 0; i < genes; ++i) {
    double d = OvActions.datatype_get_real(a->bits, i) - OvActions.datatype_get_real(b->bits, i);
    sum += d * d;
  }
  *out = sum;
  return 0;
}

// ---- initialisation range ----

// Narrows the range to [lo, hi], or sets it when it was never set; never widens it.
static void OvFitInitRange(double lo, double hi) {
  // A range of 0 to 0 stands for "not set", so a range deliberately given as 0 to 0 is replaced as
  // well.
  if (OvParams.init_minimum == 0.0 && OvParams.init_maximum == 0.0) {
    OvParams.init_minimum = lo;
    OvParams.init_maximum = hi;
    return;
  }
  // Each end is checked on its own, so only the one outside is changed and warned about: -200 to
  // 100 under native_char becomes -128 to 100.
  if (OvParams.init_minimum < lo) {
    OvActions.warning("Overriding out of range init_minimum");
    OvParams.init_minimum = lo;
  }
  if (OvParams.init_maximum > hi) {
    OvActions.warning("Overriding out of range init_maximum");
    OvParams.init_maximum = hi;
  }
}

void OvDefaultRealInitRange() {
  // Only an unset range is filled in. One set earlier, by hand or by a previous datatype, carries
  // over unchanged and without a warning.
  if (OvParams.init_minimum == 0.0 && OvParams.init_maximum == 0.0) {
    OvParams.init_maximum = 1.0;
    OvParams.init_minimum = -1.0;
  }
}

// Bounds are worked out in doubles, so a 32-bit unsigned range up to 2^32 - 1 is exact.
static void OvIntegerInitRange(int n) { OvFitInitRange(1.0 - std::ldexp(1.0, n - 1), std::ldexp(1.0, n - 1) - 1.0); }
// Eight bits give 0 to 255 here, against -127 to 127 for the signed code, which spends one bit on
// the sign and has no -128.
static void OvUnsignedInitRange(int n) { OvFitInitRange(0.0, std::ldexp(1.0, n) - 1.0); }

// ---- size parameters: widths outside the codes' range are replaced before they are used ----

static int OvCheckedWidth(const char* name, int* value) {
  // The corrected width is written back into the parameter, not merely returned, because the gene
  // accessors read OvParams on each call and must agree with gene_size. A value of 40 becomes 32,
  // and 0 becomes 1.
  if (*value < 1 || *value > 32) {
    int safe = *value < 1 ? 1 : 32;
    OvWarningFormat("Parameter %s is %d; it must be from 1 to 32, so %d is used", name, *value, safe);
    *value = safe;
  }
  return *value;
}

static int OvCheckedIntegerSize() { return OvCheckedWidth("integer_size", &OvParams.integer_size); }

static int OvCheckedRealSize() {
  // Checked in a statement of its own so that the mantissa's warning comes first; within a single
  // sum the order of the two calls would be unspecified. The total is at most 64 bits.
  int mantissa = OvCheckedWidth("real_mantissa", &OvParams.real_mantissa);
  return mantissa + OvCheckedWidth("real_exponent", &OvParams.real_exponent);
}

// Unlike the field widths, the alphabet has only a lower limit here. It is corrected in place
// before the gene size is derived from it, as the symbol accessors read the same parameter.
static int OvCheckedSymbolSize() {
  if (OvParams.alphabet_size < 1) {
    OvWarningFormat("Parameter alphabet_size is %d; it must be at least 1, so 1 is used", OvParams.alphabet_size);
    OvParams.alphabet_size = 1;
  }
  return OvBitLength(OvParams.alphabet_size);
}

static bool OvDatatypeIs(const char* name) { return std::strcmp(OvParameterValueText("datatype"), name) == 0; }

// Acts only when the datatype uses this size; otherwise the new value waits in OvParams until
// OvDatatypeChanged picks it up. Since the init range is only ever narrowed, going from 8 to 16
// bits keeps a range of -127 to 127 rather than opening it to the wider one.
int OvIntegerSizeChanged(OvParameter*) {
  if (OvDatatypeIs("integer")) {
    ov_engine->representation.gene_size = OvCheckedIntegerSize();
    OvIntegerInitRange(ov_engine->representation.gene_size);
  } else if (OvDatatypeIs("unsigned_integer")) {
    ov_engine->representation.gene_size = OvCheckedIntegerSize();
    OvUnsignedInitRange(ov_engine->representation.gene_size);
  }
  return 0;
}

// Only the gene size follows the new widths; the init range is left alone because the real
// datatype does not derive it from them.
int OvRealSizeChanged(OvParameter*) {
  if (OvDatatypeIs("real")) ov_engine->representation.gene_size = OvCheckedRealSize();
  return 0;
}

int OvAlphabetSizeChanged(OvParameter*) {
  if (OvDatatypeIs("symbol")) ov_engine->representation.gene_size = OvCheckedSymbolSize();
  return 0;
}

// ---- the datatype action ----

namespace {



// These macros fill consecutive fields of OvDatatypeRow by position: three mutations, then two
// initialisers. Their order must match the struct's.
#define OV_INTEGER_OPS OvMutateStepInteger, OvMutateUniformInteger, OvMutateGaussianInteger, \
                       OvInitUniformInteger, OvInitGaussianInteger
#define OV_REAL_OPS OvMutateStepReal, OvMutateUniformReal, OvMutateGaussianReal, OvInitUniformReal, OvInitGaussianReal
// The order is that of the struct's fields, with set_real ahead of set_integer.
#define OV_ACCESSORS(Name) Name##GetInteger, Name##GetReal, Name##SetReal, Name##SetInteger

// In the order the names are compared.
const OvDatatypeRow datatype_rows[] = {
    {"bit", OV_BIT, "bitwise", OV_DIVERSITY_BIT,
     OvMutateInvert, OvMutateInvert, OvMutateInvert, OvInitUniformBit, OvInitGaussianBit,
     OvBitGeneSize, OvWriteBits, OvReadBits, 0, 0, OvBitGetInteger, OvBitGetReal, OvBitSetReal, OvBitSetInteger,
     OvDistanceBits, OV_RAW_REAL_OTHER},
    {"integer", OV_INTEGER, "integer", OV_DIVERSITY_REAL,
     OV_INTEGER_OPS, OvCurrentGeneSize, OvWriteIntegers, OvReadIntegers, 0, 0,
     OV_ACCESSORS(OvInteger), OvDistanceSquared, OV_RAW_REAL_OTHER},
    {"unsigned_integer", OV_UNSIGNED, "integer", OV_DIVERSITY_REAL,
     OV_INTEGER_OPS, OvCurrentGeneSize, OvWriteIntegers, OvReadIntegers, 0, 0,
     OV_ACCESSORS(OvUnsigned), OvDistanceSquared, OV_RAW_REAL_OTHER},
    {"real", OV_REAL, "real", OV_DIVERSITY_REAL,
     OV_REAL_OPS, OvCurrentGeneSize, OvWriteReals, OvReadReals, 0, 0, OV_ACCESSORS(OvReal),
     OvDistanceSquared, OV_RAW_REAL_CODED},
    {"symbol", OV_SYMBOL, "integer", OV_DIVERSITY_SYMBOL,
     OvMutateReinit, OvMutateReinit, OvMutateReinit, OvInitSymbol, OvInitSymbol,
     OvCurrentGeneSize, OvWriteIntegers, OvReadIntegers, 0, 0, OV_ACCESSORS(OvSymbol), OvDistanceGenes, OV_RAW_REAL_OTHER},
    {"native_int", OV_NATIVE_INTEGER, "integer", OV_DIVERSITY_REAL,
     OV_INTEGER_OPS, OvGeneSize32, OvWriteIntegers, OvReadIntegers,
     -2147483648.0, 2147483647.0, OV_ACCESSORS(OvNativeInt), OvDistanceSquared, OV_RAW_REAL_OTHER},
    {"native_unsigned_int", OV_NATIVE_INTEGER, "integer", OV_DIVERSITY_REAL,
     OV_INTEGER_OPS, OvGeneSize32, OvWriteIntegers, OvReadIntegers, 0,
     2147483647.0, OV_ACCESSORS(OvNativeUnsignedInt), OvDistanceSquared, OV_RAW_REAL_OTHER},
    {"native_char", OV_NATIVE_INTEGER, "integer", OV_DIVERSITY_REAL,
     OV_INTEGER_OPS, OvGeneSize8, OvWriteIntegers, OvReadIntegers, -128, 127,
     OV_ACCESSORS(OvNativeChar), OvDistanceSquared, OV_RAW_REAL_OTHER},
    {"native_unsigned_char", OV_NATIVE_INTEGER, "integer", OV_DIVERSITY_REAL,
     OV_INTEGER_OPS, OvGeneSize8, OvWriteIntegers, OvReadIntegers, 0,
     255, OV_ACCESSORS(OvNativeUnsignedChar), OvDistanceSquared, OV_RAW_REAL_OTHER},
    {"native_short", OV_NATIVE_INTEGER, "integer", OV_DIVERSITY_REAL,
     OV_INTEGER_OPS, OvGeneSize16, OvWriteIntegers, OvReadIntegers, -32768,
     32767, OV_ACCESSORS(OvNativeShort), OvDistanceSquared, OV_RAW_REAL_OTHER},
    {"native_unsigned_short", OV_NATIVE_INTEGER, "integer", OV_DIVERSITY_REAL,
     OV_INTEGER_OPS, OvGeneSize16, OvWriteIntegers, OvReadIntegers, 0,
     65535, OV_ACCESSORS(OvNativeUnsignedShort), OvDistanceSquared, OV_RAW_REAL_OTHER},
    {"native_float", OV_NATIVE_REAL, "real", OV_DIVERSITY_REAL,
     OV_REAL_OPS, OvGeneSize32, OvWriteReals, OvReadReals, 0, 0,
     OV_ACCESSORS(OvNativeFloat), OvDistanceSquared, OV_RAW_REAL_FLOAT},
    {"native_double", OV_NATIVE_REAL, "real", OV_DIVERSITY_REAL,
     OV_REAL_OPS, OvGeneSize64, OvWriteReals, OvReadReals, 0, 0,
     OV_ACCESSORS(OvNativeDouble), OvDistanceSquared, OV_RAW_REAL_DOUBLE},
};

#undef OV_INTEGER_OPS
#undef OV_REAL_OPS
#undef OV_ACCESSORS

}  // namespace

// The coded types must not ask row.gene_size here: it is OvCurrentGeneSize, which would return the
// previous datatype's size, as the engine's field has not been updated yet. The bit and native
// rows return constants, so they can be asked.
static int OvRowGeneSize(const OvDatatypeRow& row) {
  switch (row.kind) {
    case OV_INTEGER:
    case OV_UNSIGNED:
      return OvCheckedIntegerSize();
    case OV_REAL:
      return OvCheckedRealSize();
    case OV_SYMBOL:
      return OvCheckedSymbolSize();
    default:
      return row.gene_size();
  }
}

// Looks the name up in the table and installs that row in the engine's slots. The gene size comes
// first, then the default operators, then the slots and the init range.
int OvDatatypeChanged(OvParameter* entry) {
  const char* name = OvParameterText(entry);
  const OvDatatypeRow* row = nullptr;
  for (const OvDatatypeRow& candidate : datatype_rows) {
    if (std::strcmp(candidate.name, name) == 0) {
      row = &candidate;
      break;
    }
  }
  // A name without a row leaves the gene size, the slots and the init range as they were, and
  // still reports success.
  if (row == nullptr) return 0;

  // This must precede the init range below, because it may correct integer_size, from which that
  // range is worked out.
  ov_engine->representation.gene_size = OvRowGeneSize(*row);

  // Choosing a datatype resets both operator choices, so a mutation or init set beforehand is lost
  // and has to be chosen after the datatype. Only the bit datatype starts with "invert".
  OvSetParameter("mutation", row->kind == OV_BIT ? "invert" : "uniform");
  OvSetParameter("init", "uniform");

  OvActions.datatype_mutate_step = row->mutate_step;
  OvActions.datatype_mutate_uniform = row->mutate_uniform;
  OvActions.datatype_mutate_gaussian = row->mutate_gaussian;
  OvActions.datatype_init_uniform = row->init_uniform;
  OvActions.datatype_init_gaussian = row->init_gaussian;
  OvActions.datatype_gene_size = row->gene_size;
  OvActions.datatype_write_chromosome = row->write;
  OvActions.datatype_read_chromosome = row->read;

  switch (row->kind) {
    case OV_INTEGER:
      OvIntegerInitRange(OvParams.integer_size);
      break;
    case OV_UNSIGNED:
      OvUnsignedInitRange(OvParams.integer_size);
      break;
    case OV_NATIVE_INTEGER:
      // The native integers take their limits from the row, not from a size parameter.
      OvFitInitRange(row->lo, row->hi);
      break;
    case OV_REAL:
    case OV_NATIVE_REAL:
      OvDefaultRealInitRange();
      break;
    // Symbols take no init range, and their row has the same function in all three mutation slots.
    case OV_SYMBOL:
      // The mutation parameter keeps reading "uniform" while genes are reinitialised.
      OvActions.mutation_op = OvMutateReinit;
      break;
    case OV_BIT:
      break;
  }

  OvActions.datatype_get_integer = row->get_integer;
  OvActions.datatype_get_real = row->get_real;
  OvActions.datatype_set_real = row->set_real;
  OvActions.datatype_set_integer = row->set_integer;
  OvActions.distance = row->distance;
  return 0;
}

// The row of the datatype chosen; a name a host added has none.
int OvDatatypeRowCount() { return static_cast<int>(sizeof datatype_rows / sizeof datatype_rows[0]); }

// Returns null in two cases: no datatype has been chosen, or the chosen name is not in the table.
// Callers supply their own fallback.
static const OvDatatypeRow* OvRowInForce() {
  const char* name = OvNameChoiceCurrent(&OvParams.datatype);
  if (name == nullptr) return nullptr;
  // The built-in names are listed in the rows' order, so the choice's index finds its row at once.
  const int index = OvParams.datatype.index;
  // The index is only a hint. The name is compared as well, so an index that does not line up with
  // the table falls through to the search below.
  if (index >= 0 && index < OvDatatypeRowCount() && std::strcmp(datatype_rows[index].name, name) == 0) {
    return &datatype_rows[index];
  }
  for (const OvDatatypeRow& row : datatype_rows) {
    if (std::strcmp(row.name, name) == 0) return &row;
  }
  return nullptr;
}

// An index outside the table gives null rather than a read past its end.
const OvDatatypeRow* OvDatatypeRowAt(int k) { return k >= 0 && k < OvDatatypeRowCount() ? &datatype_rows[k] : nullptr; }

// Tells apart the two cases OvRowInForce merges: with nothing chosen the bit row applies, while a
// chosen name without a row still gives null.
const OvDatatypeRow* OvDatatypeRowInForce() {
  return OvNameChoiceCurrent(&OvParams.datatype) == nullptr ? &datatype_rows[0] : OvRowInForce();
}

void OvDatatypeValueRange(double* lo, double* hi, bool* whole) {
  const OvDatatypeRow* row = OvRowInForce();
  // Here both cases fall back to the bit row, so a name without a row is reported as whole numbers
  // from 0 to 1.
  if (row == nullptr) row = &datatype_rows[0];
  // The widths are clamped as the codes clamp them, should a size not have been checked yet.
  auto width = [](int n) { return n < 1 ? 1 : n > 32 ? 32 : n; };
  *whole = true;
  switch (row->kind) {
    case OV_BIT:
      *lo = 0.0;
      *hi = 1.0;
      return;
    // Symmetric because the sign is a separate bit: size 8 gives -127 to 127.
    case OV_INTEGER:
      *hi = std::ldexp(1.0, width(OvParams.integer_size) - 1) - 1.0;
      *lo = -*hi;
      return;
    case OV_UNSIGNED:
      *lo = 0.0;
      *hi = std::ldexp(1.0, width(OvParams.integer_size)) - 1.0;
      return;
    // Symbols count from 0, so an alphabet of 4 gives 0 to 3, and one of 1 or less gives only 0.
    case OV_SYMBOL:
      *lo = 0.0;
      *hi = OvParams.alphabet_size > 1 ? OvParams.alphabet_size - 1.0 : 0.0;
      return;
    case OV_NATIVE_INTEGER:
      *lo = row->lo;
      // The unsigned int's init range stops at 2^31 - 1; its genes go on to 2^32 - 1.
      *hi = std::strcmp(row->name, "native_unsigned_int") == 0 ? 4294967295.0 : row->hi;
      return;
    case OV_REAL: {
      *whole = false;
      const int mantissa = width(OvParams.real_mantissa);
      const int exponent = width(OvParams.real_exponent);
      // The mantissa is a fraction just below 1. With 8 and 8 bits it is 127/128 and the largest
      // exponent is 127, so the limit is 127/128 * 2^127, about 1.69e38.
      const double largest_mantissa = (std::ldexp(1.0, mantissa - 1) - 1.0) / std::ldexp(1.0, mantissa - 1);
      const double largest_exponent = std::ldexp(1.0, exponent - 1) - 1.0;
      // An exponent width of 12 already reaches 2047, beyond any double, so ldexp is skipped and
      // infinity used directly.
      double largest = largest_exponent > 2000.0 ? HUGE_VAL : std::ldexp(largest_mantissa, static_cast<int>(largest_exponent));
      // Written as a negated test so that infinity, and a NaN too, becomes DBL_MAX and the bounds
      // stay finite.
      if (!(largest <= DBL_MAX)) largest = DBL_MAX;
      *lo = -largest;
      *hi = largest;
      return;
    }
    // Both native real rows hold 0 for lo and hi, so the limit is picked by name instead of being
    // read from the row.
    case OV_NATIVE_REAL:
      *whole = false;
      *hi = std::strcmp(row->name, "native_float") == 0 ? static_cast<double>(FLT_MAX) : DBL_MAX;
      *lo = -*hi;
      return;
  }
}

// Without a row the answer is "integer", also before any datatype is chosen, which differs from
// the bit row that OvDatatypeRowInForce gives at that point.
const char* OvDatatypeFamily() {
  const OvDatatypeRow* row = OvRowInForce();
  return row != nullptr ? row->family : "integer";
}

OvDiversityKind OvDatatypeDiversity() {
  const OvDatatypeRow* row = OvRowInForce();
  // Without a row, diversity is measured by the spread of the gene values.
  return row != nullptr ? row->diversity : OV_DIVERSITY_REAL;
}
