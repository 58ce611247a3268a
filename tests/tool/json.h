// A small, strict JSON reader for checking the tool's --json output: the
// whole text must be one value, and anything outside the grammar fails the
// read.
#ifndef TESSAWELD_TESTS_TOOL_JSON_H
#define TESSAWELD_TESTS_TOOL_JSON_H

#include <map>
#include <string>
#include <vector>

struct Json {
    enum class Kind { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    bool boolean = false;
    double number = 0;
    // A string's characters, each of U+0000 to U+00FF as the one byte of
    // that value (a text's 8-bit characters); an escape of a character above
    // U+00FF fails the read, raw bytes are kept as they are.
    std::string string;
    std::vector<Json> items;
    std::map<std::string, Json> members;

    // The member of an object; a null value when there is none.
    const Json& operator[](const std::string& name) const;
    const Json& operator[](std::size_t index) const { return items.at(index); }
};

// Reads text as one JSON value. False, with problem set, when it is not
// valid JSON.
bool readJson(const std::string& text, Json& value, std::string& problem);

#endif
