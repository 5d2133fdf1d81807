// The installed reporter (report.h); null until a front end installs one.
#include "report.h"

const Reporter* reporter = nullptr;
