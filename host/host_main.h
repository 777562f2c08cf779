#pragma once

// The whole program: the application object, the window and the single-instance hand-over.
// Returns the exit code. The shipped executable's main() is nothing else; test builds that
// point the program elsewhere call it after changing what they must.
int runHost(int argc, char** argv);
