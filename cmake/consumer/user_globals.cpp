// A user's own globals, named as the engine names (or once named) its internal state and functions.
// This file includes nothing: random is also a function of the C library's headers.
struct OvPool;

static const char kMine[] = "the user's";

int children = 11;
double registry[4] = {1, 2, 3, 4};
int pool = 13;
int random = 17;
int evaluate = 19;
double current_pool = 23;
double scale_factor = 29;
const char* output_stream = kMine;
int OvParams = 31;
void* ov_engine = nullptr;
int ov_max_threads = 37;
int pool_freed = 0;

void OvPoolFree(OvPool*) { ++pool_freed; }

bool OwnGlobalsKept() {
  return children == 11 && registry[0] == 1 && registry[3] == 4 && pool == 13 && random == 17 && evaluate == 19 &&
         current_pool == 23 && scale_factor == 29 && output_stream == kMine && OvParams == 31 && ov_engine == nullptr &&
         ov_max_threads == 37;
}
