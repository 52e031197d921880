#pragma once

// Runs the program with its command line and returns the exit status.
int RunPelmarin(int argc, char** argv);
