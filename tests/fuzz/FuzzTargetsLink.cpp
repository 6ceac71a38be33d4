// The fuzz targets themselves, compiled into the ordinary test build so that the corpora replay
// through exactly the code the fuzzers run.
#include "../../fuzz/FuzzTargets.cpp"
