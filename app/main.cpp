/*
 * Hands the command line to RunPelmarin and returns its result as exit code.
 */
#include "app/application.h"

int main(int argc, char** argv) { return RunPelmarin(argc, argv); }
