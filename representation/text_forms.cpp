// Text forms of chromosomes: the bit, integer and real writers and readers.
#include "representation/text_forms.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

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

static bool OvIsBlank(char ch) { return ch == ' ' || ch == '\t'; }

static bool OvOnlyBlanksFrom(const char* text, size_t size, size_t at) {
  while (at < size && OvIsBlank(text[at])) ++at;
  return at >= size;
}

// The characters of one gene at p as the writers give it, or 0 when none starts there: for the
// integer form an optional '-' and digits ("%d"), for the real form what strtod takes from p itself
// ("%g", nan and inf among it). A '+', a fraction or a second blank would be misread.
static size_t OvIntegerGeneChars(const char* p) {
  size_t sign = *p == '-' ? 1 : 0;
  size_t digits = 0;
  while (p[sign + digits] >= '0' && p[sign + digits] <= '9') ++digits;
  return digits == 0 ? 0 : sign + digits;
}

static size_t OvRealGeneChars(const char* p) {
  if (*p == '\0' || OvIsBlank(*p) || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') return 0;
  char* end = nullptr;
  std::strtod(p, &end);
  return static_cast<size_t>(end - p);
}

static bool OvIsBitText(const char* text, size_t size, int bits, std::string& fault) {
  for (int i = 0; i < bits; ++i) {
    const size_t at = static_cast<size_t>(i);
    if (OvOnlyBlanksFrom(text, size, at)) {
      fault = "it has " + std::to_string(i) + " of the " + std::to_string(bits) + " bits";
      return false;
    }
    if (text[at] != '0' && text[at] != '1') {
      fault = "bit " + std::to_string(i + 1) + " is not 0 or 1";
      return false;
    }
  }
  if (!OvOnlyBlanksFrom(text, size, static_cast<size_t>(bits))) {
    fault = "it has more than the " + std::to_string(bits) + " bits";
    return false;
  }
  return true;
}

static bool OvIsGeneText(const char* text, size_t size, int genes, size_t (*gene_chars)(const char*),
                         const char* kind, std::string& fault) {
  size_t at = 0;
  for (int i = 0; i < genes; ++i) {
    if (OvOnlyBlanksFrom(text, size, at)) {
      fault = "it has " + std::to_string(i) + " of the " + std::to_string(genes) + " genes";
      return false;
    }
    const size_t chars = gene_chars(text + at);
    at += chars;
    // Each gene is followed by exactly one blank, the last one by one or by the end.
    if (chars == 0 || at > size || (at < size && !OvIsBlank(text[at]))) {
      fault = "gene " + std::to_string(i + 1) + " is not " + kind;
      return false;
    }
    if (at < size) ++at;
  }
  if (!OvOnlyBlanksFrom(text, size, at)) {
    fault = "it has more than the " + std::to_string(genes) + " genes";
    return false;
  }
  return true;
}

bool OvIsChromosomeText(const char* text, size_t size, int genes, int bits, std::string& fault) {
  fault.clear();
  if (OvActions.read_chromosome != OvReadChromosomeText) return true;
  const OvReadFn reader = OvActions.datatype_read_chromosome;
  if (reader == OvReadBits) return OvIsBitText(text, size, bits, fault);
  if (reader == OvReadIntegers) return OvIsGeneText(text, size, genes, OvIntegerGeneChars, "an integer", fault);
  if (reader == OvReadReals) return OvIsGeneText(text, size, genes, OvRealGeneChars, "a number", fault);
  return true;
}
