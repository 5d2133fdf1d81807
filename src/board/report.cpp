// The installed reporter. Defined with the board, the lowest layer of the
// core, so that every part of the core can report without depending on the
// parts above it.
#include "report.h"

const Reporter* reporter = nullptr;
