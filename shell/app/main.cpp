// The program entry.
#include "shell/Program.h"

int main(int argc, char** argv) { return runProgram(argc, argv); }
