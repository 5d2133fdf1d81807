// Placeholder definition so that the tree links while the xboard driver is written.
#include <cstdlib>
#include "frontend.h"
void XboardLoop() { std::exit(0); }
