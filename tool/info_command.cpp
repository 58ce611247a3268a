// tessaweld info FILE [--json]: the header of an SMP file and, for each map,
// its type, texts and statistics of its values.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "smp/smp_file.h"
#include "tool/tool.h"
#include "tool/tool_context.h"

namespace {

const char infoUsage[] = "info FILE [--json]";

const char infoHelp[] =
    "Prints the header of an SMP file (version, vertex count, map count, surface\n"
    "file name) and, for each map, its position (the first is 1), type, both\n"
    "texts, and statistics of its values read as 32-bit floats: the minimum,\n"
    "maximum and mean of the finite values and the number of values that are\n"
    "not finite. Without finite values, minimum, maximum and mean are none.\n"
    "\n"
    "      --json   print the same as one JSON document: minimum, maximum and\n"
    "               mean are null when there are none; the texts' 8-bit\n"
    "               characters appear as the characters U+0000 to U+00FF\n"
    "  -h, --help   show this help\n"
    "\n"
    "Exit status: 0 when the file was read; 1 when it could not be, with the\n"
    "reason on standard error; 2 for a wrong command line.\n";

// The values of one map, read as 32-bit floats.
struct ValueStatistics {
    std::size_t finite = 0;
    std::size_t notFinite = 0;
    float minimum = 0;
    float maximum = 0;
    double mean = 0;
};

ValueStatistics statistics(const SMPMap& map, std::int32_t vertexCount) {
    ValueStatistics result;
    double sum = 0;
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

// The shortest text that reads back as the same number.
template <class Number>
std::string numberText(Number number) {
    char text[64];
    std::to_chars_result end = std::to_chars(text, text + sizeof text, number);
    return std::string(text, end.ptr);
}

// A text in double quotes with quotes, backslashes and control characters
// escaped as in JSON. Characters from 128 up stay as they are, or, with
// escapeHigh, become \u0080 to \u00FF, so the text is plain ASCII.
std::string quoted(const std::string& text, bool escapeHigh) {
    std::string result = "\"";
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        char escape[8];
        switch (c) {
        case '"': result += "\\\""; break;
        case '\\': result += "\\\\"; break;
        case '\n': result += "\\n"; break;
        case '\r': result += "\\r"; break;
        case '\t': result += "\\t"; break;
        default:
            if (byte < 0x20 || byte == 0x7F || (escapeHigh && byte >= 0x80)) {
                std::snprintf(escape, sizeof escape, "\\u%04x", byte);
                result += escape;
            } else {
                result += c;
            }
        }
    }
    return result + "\"";
}

void printText(const std::string& path, const SMPFile& record) {
    std::printf("%s\n", path.c_str());
    std::printf("  version %d, vertex count %ld, map count %d, surface file %s\n", record.version,
                static_cast<long>(record.vertexCount), record.mapCount,
                quoted(record.surfaceFileName, false).c_str());
    for (std::size_t i = 0; i < record.maps.size(); ++i) {
        const SMPMap& map = record.maps[i];
        const ValueStatistics values = statistics(map, record.vertexCount);
        std::printf("  map %zu: type %ld, text1 %s, text2 %s\n", i + 1, static_cast<long>(map.mapType),
                    quoted(map.text1, false).c_str(), quoted(map.text2, false).c_str());
        if (values.finite)
            std::printf("    minimum %s, maximum %s, mean %s, not finite %zu\n",
                        numberText(values.minimum).c_str(), numberText(values.maximum).c_str(),
                        numberText(values.mean).c_str(), values.notFinite);
        else
            std::printf("    minimum none, maximum none, mean none, not finite %zu\n", values.notFinite);
    }
}

void printJson(const SMPFile& record) {
    std::printf("{\n  \"version\": %d,\n  \"vertexCount\": %ld,\n  \"mapCount\": %d,\n"
                "  \"surfaceFileName\": %s,\n  \"maps\": [",
                record.version, static_cast<long>(record.vertexCount), record.mapCount,
                quoted(record.surfaceFileName, true).c_str());
    for (std::size_t i = 0; i < record.maps.size(); ++i) {
        const SMPMap& map = record.maps[i];
        const ValueStatistics values = statistics(map, record.vertexCount);
        const auto number = [&](auto value) { return values.finite ? numberText(value) : std::string("null"); };
        std::printf("%s\n    {\"position\": %zu, \"mapType\": %ld, \"text1\": %s, \"text2\": %s,\n"
                    "     \"minimum\": %s, \"maximum\": %s, \"mean\": %s, \"notFinite\": %zu}",
                    i ? "," : "", i + 1, static_cast<long>(map.mapType), quoted(map.text1, true).c_str(),
                    quoted(map.text2, true).c_str(), number(values.minimum).c_str(),
                    number(values.maximum).c_str(), number(values.mean).c_str(), values.notFinite);
    }
    std::printf("%s]\n}\n", record.maps.empty() ? "" : "\n  ");
}

int runInfo(const ParsedArguments& arguments) {
    if (arguments.operands.size() != 1)
        return usageError(&infoCommand, arguments.operands.empty() ? "info needs a file"
                                                                   : "info takes one file, no more");
    const std::string& path = arguments.operands[0];
    const SMPFile record = loadSMP(path.c_str(), toolContext(ReplacePolicy::replaceNothing));
    // The load has reported why.
    if (record.version == failedLoadVersion) return exitFailure;
    if (arguments.has("json")) printJson(record);
    else printText(path, record);
    return finishOutput();
}

}  // namespace

const Command infoCommand = {
    "info",
    infoUsage,
    infoHelp,
    {{"json", 0, false}},
    runInfo,
};
