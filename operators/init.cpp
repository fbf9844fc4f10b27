// Gene initialisers: the uniform and gaussian methods and their bit, integer, real and symbol variants.
#include "operators/init.h"


#include "engine/actions.h"
#include "engine/random.h"
#include "operators/bounds.h"
#include "params/parameters.h"
#include "representation/bits.h"

int OvInitUniform(OvChromosome* c, int gene) { return OvActions.datatype_init_uniform(c, gene); }

int OvInitGaussian(OvChromosome* c, int gene) { return OvActions.datatype_init_gaussian(c, gene); }

int OvInitUniformBit(OvChromosome* c, int gene) {
  OvBitPut(c->bits, gene, OvRandomBit());
  return 0;
}

int OvInitGaussianBit(OvChromosome* c, int gene) {
  // init_mean is the probability of a 1 here.
  if (OvRandomUnit() < OvParams.init_mean) {
    OvBitSet(c->bits, gene);
  } else {
    OvBitClear(c->bits, gene);
  }
  return 0;
}

// With bounds, the uniform variants draw from the gene's own range (its raw ends when it is bounded
// on both sides) instead of the init range.

int OvInitUniformInteger(OvChromosome* c, int gene) {
  if (ov_engine->bounds.in_force) {
    OvActions.datatype_set_real(c->bits, gene, OvRandomWholeBetween(OvInitLow(gene), OvInitHigh(gene)));
    return 0;
  }
  int lo = OvTrunc32(OvParams.init_minimum);
  int hi = OvTrunc32(OvParams.init_maximum);
  OvActions.set_gene_integer(c->bits, gene, OvRandomBetween(lo, hi));
  return 0;
}

int OvInitGaussianInteger(OvChromosome* c, int gene) {
  double x = OvRandomGaussian(OvParams.init_sd) + OvParams.init_mean;
  OvActions.set_gene_integer(c->bits, gene, OvTrunc32(x));
  return 0;
}

int OvInitUniformReal(OvChromosome* c, int gene) {
  double u = OvRandomUnit();
  if (ov_engine->bounds.in_force) {
    // Weighted ends rather than low + u * (high - low), which overflows for the widest doubles.
    double x = (1.0 - u) * OvInitLow(gene) + u * OvInitHigh(gene);
    OvActions.datatype_set_real(c->bits, gene, x);
    return 0;
  }
  double x = OvParams.init_minimum + u * (OvParams.init_maximum - OvParams.init_minimum);
  OvActions.datatype_set_real(c->bits, gene, x);
  return 0;
}

int OvInitGaussianReal(OvChromosome* c, int gene) {
  double x = OvRandomGaussian(OvParams.init_sd) + OvParams.init_mean;
  OvActions.datatype_set_real(c->bits, gene, x);
  return 0;
}

int OvInitSymbol(OvChromosome* c, int gene) {
  if (ov_engine->bounds.in_force) return OvInitUniformInteger(c, gene);
  OvActions.set_gene_integer(c->bits, gene, OvRandomBelow(OvParams.alphabet_size));
  return 0;
}
