// Placeholder definitions; each is replaced by the real stage when it is built.
#include "engine/breeding.h"

int OvChildCount(int) { return 0; }
int OvBreed() { return 0; }
