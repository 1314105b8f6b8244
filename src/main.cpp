// Vellumo: one HTTP request, one run. The request driver is in request.cpp.
int main() { return 0; }
