/*
 * Builds JSON string literals of plain ASCII: quoted escapes byte by byte, while jsonName goes
 * code point by code point and hands ASCII, and bytes that do not decode, to quoted.
 */
#include "tool/json_text.h"

#include <cstdio>

#include "platform/utf8.h"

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
            if (byte < 0x20 || byte >= 0x7F) {
                std::snprintf(escape, sizeof escape, escapeHigh ? "\\u%04x" : "\\x%02x", byte);
                result += escape;
            } else {
                result += c;
            }
        }
    }
    return result + "\"";
}

std::string jsonName(const std::string& name) {
    std::string result = "\"";
    const auto escape = [&result](unsigned long unit) {
        char text[16];
        std::snprintf(text, sizeof text, "\\u%04x", static_cast<unsigned>(unit & 0xFFFF));
        result += text;
    };
    for (std::size_t at = 0; at < name.size();) {
        unsigned long point;
        // On success readCodePoint has moved at past the sequence; on failure one byte is taken
        // here, so the loop advances either way.
        if (static_cast<unsigned char>(name[at]) < 0x80 || !readCodePoint(name, at, point)) {
            const std::string one = quoted(std::string(1, name[at++]), true);
            result += one.substr(1, one.size() - 2);
        } else if (point >= 0x10000) {
            escape(0xD800 + ((point - 0x10000) >> 10));
            escape(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            escape(point);
        }
    }
    return result + "\"";
}
