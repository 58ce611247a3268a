/*
 * Splits a typed command line in one pass from left to right, with a shared index that moves
 * forward only. The program's name is cut off first, because backslashes escape nothing there; the
 * loop after it then builds one argument per round.
 */
#include "platform/command_line.h"

#include "platform/paths.h"

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The program's name: quotes open and close, and are dropped, and nothing
// is escaped.
std::size_t skipProgramName(const std::string& line) {
    std::size_t at = 0;
    bool quoted = false;
    for (; at < line.size() && (quoted || !isBlank(line[at])); ++at)
        if (line[at] == '"') quoted = !quoted;
    return at;
}

}  // namespace

std::vector<CommandArgument> splitWindowsCommandLine(const std::string& line) {
    std::vector<CommandArgument> arguments;
    const std::size_t nameEnd = skipProgramName(line);
    CommandArgument program;
    for (std::size_t i = 0; i < nameEnd; ++i)
        if (line[i] != '"') program.text += line[i];
    // Pushed even when the line is empty, so element 0 is present in every result.
    arguments.push_back(program);
    std::size_t at = nameEnd;
    while (true) {
        while (at < line.size() && isBlank(line[at])) ++at;
        if (at == line.size()) break;
        CommandArgument argument;
        bool quoted = false, quotedWildcard = false, freeWildcard = false;
        std::size_t escapedQuote = std::string::npos;
        while (at < line.size() && (quoted || !isBlank(line[at]))) {
            std::size_t backslashes = 0;
            while (at < line.size() && line[at] == '\\') ++backslashes, ++at;
            if (at == line.size() || line[at] != '"') {
                argument.text.append(backslashes, '\\');
                if (at == line.size() || (!quoted && isBlank(line[at]))) break;
                const char c = line[at++];
                if (std::string(windowsWildcards).find(c) != std::string::npos) (quoted ? quotedWildcard : freeWildcard) = true;
                argument.text += c;
                continue;
            }
            argument.text.append(backslashes / 2, '\\');
            ++at;
            if (backslashes % 2 == 1) {
                const bool beforeBlank = at == line.size() || isBlank(line[at]);
                if (quoted && beforeBlank && escapedQuote == std::string::npos) escapedQuote = argument.text.size();
                argument.text += '"';
            } else if (quoted && at < line.size() && line[at] == '"') {
                // The quotes stay open here: "a""b" gives a"b.
                argument.text += '"';
                ++at;
            } else {
                quoted = !quoted;
            }
        }
        // One quoted wildcard keeps the whole argument literal, even beside a free one.
        argument.wildcards = freeWildcard && !quotedWildcard;
        // Quotes still open here mean the line ran out. For "C:\dir\" -f the position is 6.
        if (quoted) argument.escapedQuote = escapedQuote;
        arguments.push_back(argument);
    }
    return arguments;
}
