#include "naming/uAdd.h"
// Placeholder until the naming module lands.
void PrepareValues(const std::string &) {}
std::string ExpandNewReplayName() { return "x.w3g"; }
