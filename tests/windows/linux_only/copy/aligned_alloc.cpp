// Absent on Windows: the compiler refuses it.
#include <cstdlib>

void* bulk_buffer() { return std::aligned_alloc(4096, 4096); }
