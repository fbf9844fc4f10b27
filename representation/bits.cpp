// The symbol code's process-wide memories of the last alphabet size and its width.
#include "representation/bits.h"

// Size 0 is coded as one symbol, hence the width of 1 beside it.
OvSymbolMemory ov_symbol_reader = {0, 1u, 1};
OvSymbolMemory ov_symbol_writer = {0, 1u, 1};
