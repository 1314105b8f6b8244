// Vellumo: one HTTP request, one run. The request driver is in request.cpp.
#include "request.h"

int main(int argc, char** argv) { return vellumo::RunRequest(argc, argv); }
