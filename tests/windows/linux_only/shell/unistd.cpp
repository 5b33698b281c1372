// mingw-w64 carries a <unistd.h> of its own, so only the header check refuses this.
#include <unistd.h>

int nothing_else() { return 0; }
