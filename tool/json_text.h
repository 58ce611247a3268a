// Texts as JSON strings, for what the tool prints as JSON (info --json,
// batch --json).
#ifndef TESSAWELD_TOOL_JSON_TEXT_H
#define TESSAWELD_TOOL_JSON_TEXT_H

#include <string>

// A text in double quotes with quotes, backslashes and control characters
// escaped as in JSON. Characters from 128 up stay as they are, or, with
// escapeHigh, become \u0080 to \u00FF, so the text is plain ASCII.
std::string quoted(const std::string& text, bool escapeHigh);

// A name in a JSON string of plain ASCII: a name in UTF-8 (generalized,
// with the unpaired surrogates of Windows names) as its characters; any
// other name byte by byte, as a text's 8-bit characters are.
std::string jsonName(const std::string& name);

#endif
