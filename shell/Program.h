#pragma once

// Runs the whole program: application, main window, message loop, clean exit.
int runProgram(int argc, char** argv);
