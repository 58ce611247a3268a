// Statistics of a map's values read as 32-bit floats, as every front end
// shows them (the tool's info, the Python module's info, the view's page).
#ifndef TESSAWELD_SMP_SMP_STATISTICS_H
#define TESSAWELD_SMP_SMP_STATISTICS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// The distribution of a map's finite values, in double precision, as numpy
// gives it for them: mean, population standard deviation (two passes),
// median, and percentiles by linear interpolation between the two nearest
// ranks (numpy's default, which wb_command -metric-stats -percentile uses).
struct ValueDistribution {
    std::size_t vertices = 0;  // all values, finite or not
    std::size_t finite = 0;
    std::size_t nan = 0;
    std::size_t infinite = 0;  // either sign
    // Of the finite values; meaningful only when there are some.
    double minimum = 0;
    double maximum = 0;
    double mean = 0;
    double standardDeviation = 0;
    double median = 0;
    double percentile2 = 0;
    double percentile98 = 0;
};

// The distribution of the first vertexCount values of map; sorted, when
// given, receives the finite values in ascending order.
ValueDistribution distribution(const SMPMap& map, std::int32_t vertexCount, std::vector<float>* sorted = nullptr);

// The distribution as one JSON object, in one line: "vertexCount", "nan",
// "infinite", then "minimum", "maximum", "mean", "standardDeviation",
// "median", "percentile2" and "percentile98", each the shortest text that
// reads back as the same double, null without finite values. The tool's
// info --stats --json, the Python module's info and the view's page show it.
std::string distributionJson(const ValueDistribution& values);

// The value at percent (0 to 100) of ascending values, numpy's "linear".
double percentileOf(const std::vector<float>& ascending, double percent);

#endif
