// Members the last normalisation left without a share: written by normalisation, read by selection.
#include "operators/shares.h"

int normalisation_unshared = 0;
int normalisation_last_unshared = 0;
