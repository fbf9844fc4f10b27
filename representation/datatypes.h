// The thirteen datatypes: the datatype action, typed gene access, scale factors, distances.
#pragma once

#include "engine/actions.h"
#include "engine/records.h"
#include "params/registry.h"
#include "representation/genes.h"


int OvDatatypeChanged(OvParameter* entry);
int OvIntegerSizeChanged(OvParameter* entry);
int OvRealSizeChanged(OvParameter* entry);
int OvAlphabetSizeChanged(OvParameter* entry);

int OvGeneSize();
double OvGetGeneReal(unsigned char* bits, int gene);
int OvSetGeneReal(unsigned char* bits, int gene, double value);
int OvGetGeneInteger(unsigned char* bits, int gene);
int OvSetGeneInteger(unsigned char* bits, int gene, int value);

// The "bit" row, in force from the start.
int OvBitGeneSize();
double OvBitGetReal(unsigned char* bits, int gene);
int OvBitGetInteger(unsigned char* bits, int gene);
int OvBitSetReal(unsigned char* bits, int gene, double value);
int OvBitSetInteger(unsigned char* bits, int gene, int value);
int OvDistanceBits(OvChromosome* a, OvChromosome* b, double* out);

// How pool diversity is measured for a datatype: differing bits, differing symbols, or the spread
// of the gene values.
enum OvDiversityKind { OV_DIVERSITY_BIT, OV_DIVERSITY_SYMBOL, OV_DIVERSITY_REAL };
enum OvRawRealKind { OV_RAW_REAL_OTHER = 0, OV_RAW_REAL_CODED, OV_RAW_REAL_FLOAT, OV_RAW_REAL_DOUBLE };
enum OvDatatypeKind { OV_BIT, OV_INTEGER, OV_UNSIGNED, OV_REAL, OV_SYMBOL, OV_NATIVE_INTEGER, OV_NATIVE_REAL };

// A row of the datatype table: what the datatype action puts in the slots, and what the other
// stages ask about the datatype.
struct OvDatatypeRow {
  const char* name;
  OvDatatypeKind kind;
  const char* family;  // "bitwise", "integer" or "real"
  OvDiversityKind diversity;
  OvGeneFn mutate_step, mutate_uniform, mutate_gaussian;
  OvGeneFn init_uniform, init_gaussian;
  OvSizeFn gene_size;
  OvChromosomeFn write;
  OvReadFn read;
  double lo, hi;  // range of the native integer types
  OvGetIntegerFn get_integer;
  OvGetRealFn get_real;
  OvSetRealFn set_real;
  OvSetIntegerFn set_integer;
  OvDistanceFn distance;
  OvRawRealKind raw_real;  // how its get_real reads a gene's raw code, for readers that decode it themselves
};

// The rows of the datatype table, and the row of the datatype chosen (the first row while no
// datatype is; null for a name a host added, which has none).
int OvDatatypeRowCount();
const OvDatatypeRow* OvDatatypeRowAt(int k);
const OvDatatypeRow* OvDatatypeRowInForce();

// The lowest and highest raw values a gene of the datatype in force can hold, and whether it holds
// whole numbers only (bit and the integer-coded types).
void OvDatatypeValueRange(double* lo, double* hi, bool* whole);

// How the datatype in force stores the raw value that datatype_get_real reads, so that a whole
// chromosome can be read without a call per gene. OV_RAW_REAL_OTHER: the slot holds a function that
// is not one of the datatypes' own, and only the slot knows its genes.
struct OvRawRealCode {
  int kind;       // an OvRawRealKind
  int gene_size;  // bits per gene
  int mantissa;   // OV_RAW_REAL_CODED: the widths of the real code
  int exponent;
};
OvRawRealCode OvRawRealCodeInForce();
// Genes 0 .. count-1 as datatype_get_real would read them under a code other than OTHER. Reads only
// bits, so it may run on any thread.
void OvReadRawReals(const OvRawRealCode& code, const unsigned char* bits, int count, double* out);

// "bitwise", "real" or "integer".
const char* OvDatatypeFamily();
// How pool diversity is measured for the datatype in force.
OvDiversityKind OvDatatypeDiversity();
void OvDefaultRealInitRange();
