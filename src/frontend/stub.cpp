// Placeholder definitions so that the tree links while the subsystem is written.
#include <cstdlib>
#include "frontend.h"
int table_memory_mb = 4;
std::array<char, BOOK_NAME_SIZE> book_file_name{};
void ReadConfig(const char*) {}
void SetConfigKey(const char*, const char*, int) {}
int computer_side = 2;
void InitEngine() {}
int IsCoordinateMove(const char*) { return 0; }
void PrintBoard() {}
int ShellLoop() { return 0; }
void PlacePiece(const char*) {}
void LoadBenchPosition() {}
void PrintMoves(int) {}
