// The viewer's entry point.
#include "MainApp.h"

int main(int argc, char** argv) { return runTarnvik(argc, argv); }
