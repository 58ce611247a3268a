// Statistics of a map's values read as 32-bit floats, as every front end
// shows them (the tool's info, the Python module's info).
#ifndef TESSAWELD_SMP_SMP_STATISTICS_H
#define TESSAWELD_SMP_SMP_STATISTICS_H

#include <cstddef>
#include <cstdint>

#include "smp/smp_file.h"

struct ValueStatistics {
    std::size_t finite = 0;     // the values that are finite numbers
    std::size_t notFinite = 0;  // infinities and NaNs
    // Of the finite values; meaningful only when there are some.
    float minimum = 0;
    float maximum = 0;
    double mean = 0;  // summed in order as doubles
};

// The statistics of the first vertexCount values of map.
ValueStatistics statistics(const SMPMap& map, std::int32_t vertexCount);

#endif
