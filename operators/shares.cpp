// Members the last normalisation left without a share: written by normalisation, read by selection.
#include "operators/shares.h"

