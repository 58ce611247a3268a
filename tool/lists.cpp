/*
 * Turns list files and option texts into lines, words and line numbers, and words the complaints
 * about them. A list is first read whole into memory and cut into lines; the callers then look for
 * NUL bytes and take the lines as names or split them into words. Line numbers in messages count
 * from 1 and include empty lines, so the NUL check has to run on the lines before namesOf drops
 * the empty ones. Functions that can fail return false and set a text for the user; they print
 * nothing themselves.
 */
#include "tool/lists.h"

#include <cstdio>
#include <memory>

#include "platform/errors.h"
#include "tool/names.h"

bool readLines(const std::string& path, std::vector<std::string>& lines, std::string& failure) {
    // Closes the file on every way out; a null pointer is not passed to fclose.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openInput(path.c_str()), std::fclose);
    if (!file) {
        failure = inputShownName(path) + ": " + systemErrorText(lastSystemError());
        return false;
    }
    std::string text;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, got);
    // fread gives 0 at the end and on an error alike, and only ferror tells them apart. Without
    // this a list cut short would pass as complete.
    if (std::ferror(file.get())) {
        failure = inputShownName(path) + ": " + systemErrorText(lastSystemError());
        return false;
    }
    // Cleared only now, so a failed read leaves the caller's lines as they were.
    lines.clear();
    std::size_t at = 0;
    // A line feed at the very end adds no empty line: "a\r\nb\n" gives "a" and "b", while "a\n\n"
    // gives "a" and "".
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::size_t cut = end;
        if (cut > at && text[cut - 1] == '\r') --cut;
        lines.push_back(text.substr(at, cut - at));
        at = end + 1;
    }
    return true;
}

std::vector<std::string> namesOf(const std::vector<std::string>& lines) {
    std::vector<std::string> names;
    for (const std::string& line : lines)
        if (!line.empty()) names.push_back(line);
    return names;
}

const char nulByteProblem[] = "a NUL byte, which no name can hold";

std::size_t firstLineWithNul(const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find('\0') != std::string::npos) return i + 1;
    return 0;
}

std::string listLineProblem(const std::string& list, std::size_t line, const std::string& problem) {
    return inputShownName(list) + " line " + std::to_string(line) + ": " + problem;
}

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

bool splitWords(const std::string& line, std::vector<std::string>& words, std::string& problem,
                std::size_t* end) {
    words.clear();
    std::size_t at = 0;
    for (;;) {
        while (at < line.size() && isBlank(line[at])) ++at;
        // Looked at only where a word would start, so a#b stays one word.
        if (at == line.size() || line[at] == '#') {
            if (end) *end = at;
            return true;
        }
        std::string word;
        while (at < line.size() && !isBlank(line[at])) {
            const char c = line[at];
            if (c == '\'' || c == '"') {
                const std::size_t start = at++;
                for (;;) {
                    if (at == line.size()) {
                        problem = std::string("the quote ") + c + " at column " + std::to_string(start + 1) +
                                  " is not closed";
                        return false;
                    }
                    if (line[at] == c) break;
                    // Steps over the backslash, so that the quote after it is added as a character
                    // and does not end the piece.
                    if (c == '"' && line[at] == '\\' && at + 1 < line.size() && line[at + 1] == '"') ++at;
                    word += line[at++];
                }
                ++at;
            } else if (c == '\\' && at + 1 < line.size() &&
                       (isBlank(line[at + 1]) || line[at + 1] == '\'' || line[at + 1] == '"' ||
                        line[at + 1] == '#')) {
                word += line[at + 1];
                at += 2;
            } else {
                word += c;
                ++at;
            }
        }
        words.push_back(word);
    }
}

namespace {

// A line number: decimal digits, at least 1.
bool readLineNumber(const std::string& text, std::size_t& number) {
    // The length is limited before any digit is read, so 13 digits are refused, leading zeros
    // included.
    if (text.empty() || text.size() > 12) return false;
    number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<std::size_t>(c - '0');
    }
    return number >= 1;
}

}  // namespace

bool readLineRange(const std::string& text, LineRange& range, std::string& problem) {
    const std::size_t dash = text.find('-');
    range = LineRange();
    bool read;
    if (dash == std::string::npos) {
        read = readLineNumber(text, range.first);
        range.last = range.first;
    } else {
        // "5-9" sets both ends, "5-" leaves last at its largest value, and "7-3", "-5" and "1-2-3"
        // are refused.
        read = readLineNumber(text.substr(0, dash), range.first) &&
               (dash + 1 == text.size() || readLineNumber(text.substr(dash + 1), range.last)) &&
               range.first <= range.last;
    }
    if (!read)
        problem = "--lines takes N, N-M or N- (line numbers from 1, N no more than M): '" + text + "' is none";
    return read;
}
