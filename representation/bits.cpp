// Placeholder definitions; each is replaced by the real stage when it is built.
#include "representation/bits.h"

void OvRealToBits(unsigned char*, int, int, int, double) {}
int32_t OvBitsToSymbol(const unsigned char*, int, int) { return 0; }
void OvSymbolToBits(unsigned char*, int, int, uint32_t) {}
