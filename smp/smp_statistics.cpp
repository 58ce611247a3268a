/*
 * Reduces a map's stored values to summary numbers and prints them as JSON. Both summaries read
 * each value through the same bit copy and leave non-finite values out of the sums, counting them
 * instead. The lighter one needs a single pass and no storage; the fuller one collects the finite
 * values, sorts them and takes its median and percentiles from that order.
 */
#include "smp/smp_statistics.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

float valueAt(const SMPMap& map, std::int32_t k) {
    // The element's bits are copied, not converted, and memcpy does this without breaking the
    // aliasing rules as a pointer cast could.
    float value;
    std::memcpy(&value, &map.values[static_cast<std::size_t>(k)], sizeof value);
    return value;
}

}  // namespace

ValueStatistics statistics(const SMPMap& map, std::int32_t vertexCount) {
    ValueStatistics result;
    double sum = 0;
    // Starting from the opposite infinities lets the first finite value set both bounds; without
    // one they stay infinite and the mean stays 0.
    result.minimum = std::numeric_limits<float>::infinity();
    result.maximum = -std::numeric_limits<float>::infinity();
    for (std::int32_t k = 0; k < vertexCount; ++k) {
        const float value = valueAt(map, k);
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

double percentileOf(const std::vector<float>& ascending, double percent) {
    if (ascending.empty()) return 0;
    // As numpy: the rank (n - 1) * q, and between its two neighbours a + (b
    // - a) * t, taken from b's side past the middle.
    const double rank = static_cast<double>(ascending.size() - 1) * (percent / 100);
    const double below = std::floor(rank);
    const std::size_t i = static_cast<std::size_t>(below);
    const double t = rank - below;
    const double a = ascending[i];
    // At percent 100, or with a single value, the rank falls on the last element, which has no
    // upper neighbour.
    if (i + 1 >= ascending.size()) return a;
    const double b = ascending[i + 1];
    if (a == b) return a;
    const double difference = b - a;
    return t >= 0.5 ? b - difference * (1 - t) : a + difference * t;
}

ValueDistribution distribution(const SMPMap& map, std::int32_t vertexCount, std::vector<float>* sorted) {
    ValueDistribution result;
    std::vector<float> own;
    // A caller's vector is used as the working storage, so its earlier content is lost even when
    // no finite value is found.
    std::vector<float>& values = sorted ? *sorted : own;
    values.clear();
    // A negative count becomes 0 here, as the cast alone would make it a huge size to reserve.
    result.vertices = vertexCount > 0 ? static_cast<std::size_t>(vertexCount) : 0;
    values.reserve(result.vertices);
    double sum = 0;
    for (std::int32_t k = 0; k < vertexCount; ++k) {
        const float value = valueAt(map, k);
        if (std::isnan(value)) ++result.nan;
        else if (std::isinf(value)) ++result.infinite;
        else {
            values.push_back(value);
            sum += value;
        }
    }
    result.finite = values.size();
    if (values.empty()) return result;
    const double count = static_cast<double>(values.size());
    result.mean = sum / count;
    double squares = 0;
    for (float value : values) squares += (value - result.mean) * (value - result.mean);
    result.standardDeviation = std::sqrt(squares / count);
    // Everything below relies on ascending order: for 1, 2, 3, 4, 5 percentile 98 has rank 3.92
    // and gives 4.92.
    std::sort(values.begin(), values.end());
    result.minimum = values.front();
    result.maximum = values.back();
    const std::size_t middle = values.size() / 2;
    result.median = values.size() % 2 ? double(values[middle]) : (double(values[middle - 1]) + values[middle]) / 2;
    result.percentile2 = percentileOf(values, 2);
    result.percentile98 = percentileOf(values, 98);
    return result;
}

std::string distributionJson(const ValueDistribution& values) {
    const auto number = [&](double value) {
        if (!values.finite) return std::string("null");
        char text[64];
        // to_chars writes no terminating null, so the string's length comes from end.ptr.
        const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
        return std::string(text, end.ptr);
    };
    return "{\"vertexCount\": " + std::to_string(values.vertices) + ", \"nan\": " + std::to_string(values.nan) +
           ", \"infinite\": " + std::to_string(values.infinite) + ", \"minimum\": " + number(values.minimum) +
           ", \"maximum\": " + number(values.maximum) + ", \"mean\": " + number(values.mean) +
           ", \"standardDeviation\": " + number(values.standardDeviation) + ", \"median\": " +
           number(values.median) + ", \"percentile2\": " + number(values.percentile2) +
           ", \"percentile98\": " + number(values.percentile98) + "}";
}
