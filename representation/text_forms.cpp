// Text forms of chromosomes: the bit, integer and real writers and readers.
#include "representation/text_forms.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "engine/actions.h"
#include "representation/bits.h"
#include "representation/genes.h"

int OvWriteChromosomeText(OvChromosome* c) { return OvActions.datatype_write_chromosome(c); }
int OvReadChromosomeText(OvChromosome* c, const char* text) { return OvActions.datatype_read_chromosome(c, text); }

int OvWriteChromosome(OvChromosome* c) {
  OvActions.write_chromosome(c);
  OvActions.write_text("\n");
  return 0;
}

int OvReadChromosome(OvChromosome* c, const char* text) { return OvActions.read_chromosome(c, text); }

int OvWriteBits(OvChromosome* c) {
  char piece[2] = {0, 0};
  for (int i = 0; i < c->length; ++i) {
    piece[0] = static_cast<char>('0' + OvBitGet(c->bits, i));
    OvActions.write_text(piece);
  }
  return 0;
}

int OvWriteIntegers(OvChromosome* c) {
  char piece[40];
  int genes = OvGeneCount(c);
  for (int i = 0; i < genes; ++i) {
    std::snprintf(piece, sizeof piece, "%d ", OvActions.get_gene_integer(c->bits, i));
    OvActions.write_text(piece);
  }
  return 0;
}

int OvWriteReals(OvChromosome* c) {
  char piece[40];
  int genes = OvGeneCount(c);
  for (int i = 0; i < genes; ++i) {
    std::snprintf(piece, sizeof piece, "%g ", OvActions.get_gene_real(c->bits, i));
    OvActions.write_text(piece);
  }
  return 0;
}

// Readers stop at the end of the text; bits and genes beyond it keep their values.

int OvReadBits(OvChromosome* c, const char* text) {
  for (int i = 0; i < c->length && text[i] != '\0'; ++i) OvBitPut(c->bits, i, text[i] != '0');
  return 0;
}

// atoi's conversion, with a number beyond the int range taken as the nearest limit.
static int OvTextToInt(const char* text) {
  long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

static bool OvIsNumberCharacter(char ch) { return (ch >= '0' && ch <= '9') || ch == '-' || ch == '.'; }

// The cursor passes over digits, '-' and '.' from where it stands (not after the blanks the
// conversion skipped), then over one separator.
int OvReadIntegers(OvChromosome* c, const char* text) {
  const char* cursor = text;
  int genes = OvGeneCount(c);
  for (int i = 0; i < genes && *cursor != '\0'; ++i) {
    OvActions.set_gene_integer(c->bits, i, OvTextToInt(cursor));
    while (OvIsNumberCharacter(*cursor)) ++cursor;
    if (*cursor != '\0') ++cursor;
  }
  return 0;
}

int OvReadReals(OvChromosome* c, const char* text) {
  const char* cursor = text;
  int genes = OvGeneCount(c);
  for (int i = 0; i < genes && *cursor != '\0'; ++i) {
    char* end = nullptr;
    double value = std::strtod(cursor, &end);
    cursor = end;
    if (*cursor != '\0') ++cursor;
    OvActions.set_gene_real(c->bits, i, value);
  }
  return 0;
}
