/*
 * Starts the main program by handing the command line to the shell's runProgram and returning its
 * exit code.
 */
#include "shell/startup.h"

int main(int argc, char** argv) { return zarvix::shell::runProgram(argc, argv); }
