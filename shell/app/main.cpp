// The program file.  Forms of the other folders register their creation here, before
// the program runs, so the entry creates every form in its order.
#include "shell/Program.h"

int main(int argc, char** argv) { return runProgram(argc, argv); }
