// Placeholder definition so that the tree links while the UCI driver is written.
#include <cstdlib>
#include "frontend.h"
void UciLoop() { std::exit(0); }
