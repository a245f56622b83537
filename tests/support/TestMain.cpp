#include "TestRunner.h"

// The runner's return value becomes the process's exit code.
int main(int argc, char **argv) { return TestRunner::run(argc, argv); }
