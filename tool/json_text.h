// Texts as JSON strings, for what the tool prints as JSON (info --json,
// batch --json).
#ifndef TESSAWELD_TOOL_JSON_TEXT_H
#define TESSAWELD_TOOL_JSON_TEXT_H

#include <string>

// A text in double quotes with quotes, backslashes and control characters
// escaped, so that it is plain ASCII: for JSON (escapeHigh) the characters
// from 128 up and the other control characters as \u0080 to \u00FF, for
// plain text as the bytes \x80 to \xff, which no terminal garbles.
std::string quoted(const std::string& text, bool escapeHigh);

// A name in a JSON string of plain ASCII: a name in UTF-8 (generalized,
// with the unpaired surrogates of Windows names) as its characters; any
// other name byte by byte, as a text's 8-bit characters are.
std::string jsonName(const std::string& name);

#endif
