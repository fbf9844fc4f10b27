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

// Whether fn is one of the datatypes' own gene size queries: they answer from ov_gene_size alone
// and do nothing else, so their answer can be kept while ov_gene_size stands.
bool OvIsDatatypeGeneSize(OvVoidFn fn);
// Whether the datatype slots hold the row of the datatype in force, and the gene and size slots
// that read them are the engine's own.
bool OvDatatypeSlotsAreTheRows();

// The lowest and highest raw values a gene of the datatype in force can hold, and whether it holds
// whole numbers only (bit and the integer-coded types).
void OvDatatypeValueRange(double* lo, double* hi, bool* whole);

// How the datatype in force stores the raw value that datatype_get_real reads, so that a whole
// chromosome can be read without a call per gene. OV_RAW_REAL_OTHER: the slot holds a function that
// is not one of the datatypes' own, and only the slot knows its genes.
enum OvRawRealKind { OV_RAW_REAL_OTHER = 0, OV_RAW_REAL_CODED, OV_RAW_REAL_FLOAT, OV_RAW_REAL_DOUBLE };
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
// How pool diversity is measured for the datatype in force: differing bits, differing symbols,
// or the spread of the gene values.
enum OvDiversityKind { OV_DIVERSITY_BIT, OV_DIVERSITY_SYMBOL, OV_DIVERSITY_REAL };
OvDiversityKind OvDatatypeDiversity();
void OvDefaultRealInitRange();
