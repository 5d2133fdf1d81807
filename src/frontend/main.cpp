#include "frontend.h"
int main() { return ShellLoop(); }
