// Command-line work for engine developers: the fixed-depth bench and EPD
// test suites. Each returns the program's exit status.
#ifndef SKERRY_SUITES_H
#define SKERRY_SUITES_H

// --bench [DEPTH]: argv[1] is "--bench".
int RunBenchCommand(int argc, char** argv);
// --epd FILE with --movetime MS and/or --depth N, in any order.
int RunEpdCommand(int argc, char** argv);

#endif  // SKERRY_SUITES_H
