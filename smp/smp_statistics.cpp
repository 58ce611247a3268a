/*
 * Makes one pass over the stored words, taking their bits as floats, and gathers range and mean
 * from the finite ones alone.
 */
#include "smp/smp_statistics.h"

#include <cmath>
#include <cstring>
#include <limits>

ValueStatistics statistics(const SMPMap& map, std::int32_t vertexCount) {
    ValueStatistics result;
    double sum = 0;
    // The first finite value replaces both infinities; with none, they stay in the result and mean
    // stays 0.
    result.minimum = std::numeric_limits<float>::infinity();
    result.maximum = -std::numeric_limits<float>::infinity();
    for (std::int32_t k = 0; k < vertexCount; ++k) {
        float value;
        std::memcpy(&value, &map.values[static_cast<std::size_t>(k)], sizeof value);
        if (!std::isfinite(value)) {
            ++result.notFinite;
            continue;
        }
        ++result.finite;
        sum += value;
        if (value < result.minimum) result.minimum = value;
        if (value > result.maximum) result.maximum = value;
    }
    if (result.finite) result.mean = sum / static_cast<double>(result.finite);
    return result;
}
