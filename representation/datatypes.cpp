// Placeholder definitions; each is replaced by the real stage when it is built.
#include "representation/datatypes.h"

#include "engine/actions.h"
#include "representation/bits.h"

int ov_gene_size = 1;
double* scale_factor = nullptr;
double* scale_offset = nullptr;
int scale_count = 0;

int OvDatatypeChanged(OvParameter*) { return 0; }
int OvIntegerSizeChanged(OvParameter*) { return 0; }
int OvRealSizeChanged(OvParameter*) { return 0; }
int OvAlphabetSizeChanged(OvParameter*) { return 0; }
int OvGeneSize() { return ov_gene_size; }
double OvGetGeneReal(unsigned char* bits, int gene) { return OvActions.datatype_get_real(bits, gene); }
int OvSetGeneReal(unsigned char* bits, int gene, double value) { return OvActions.datatype_set_real(bits, gene, value); }
int OvGetGeneInteger(unsigned char* bits, int gene) { return OvActions.datatype_get_integer(bits, gene); }
int OvSetGeneInteger(unsigned char* bits, int gene, int value) { return OvActions.datatype_set_integer(bits, gene, value); }
int OvBitGeneSize() { return 1; }
double OvBitGetReal(unsigned char* bits, int gene) { return OvBitGet(bits, gene); }
int OvBitGetInteger(unsigned char* bits, int gene) { return OvBitGet(bits, gene); }
int OvBitSetReal(unsigned char* bits, int gene, double value) { OvBitPut(bits, gene, value != 0.0); return 0; }
int OvBitSetInteger(unsigned char* bits, int gene, int value) { OvBitPut(bits, gene, value); return 0; }
int OvDistanceBits(OvChromosome*, OvChromosome*, double* out) { *out = 0.0; return 0; }
const char* OvDatatypeFamily() { return "bitwise"; }
void OvSetInitRange(int, int) {}
void OvDefaultRealInitRange() {}
