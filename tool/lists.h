// Lists that the tool reads from a file or from standard input ("-"): the
// names of merge --inputs-from, one a line, and the jobs of batch, one
// command a line in the tool's own syntax.
#ifndef TESSAWELD_TOOL_LISTS_H
#define TESSAWELD_TOOL_LISTS_H

#include <cstddef>
#include <string>
#include <vector>

// The lines of the file path ("-": standard input), without their line
// ends (a line feed, or a carriage return and a line feed). False, with
// failure set to "NAME: reason", when it cannot be read.
bool readLines(const std::string& path, std::vector<std::string>& lines, std::string& failure);

// The names of a list of names: every line that is not empty, as it is.
std::vector<std::string> namesOf(const std::vector<std::string>& lines);

// Why a line of a list that holds a NUL byte is refused: no name and no
// word can hold one, and the system would cut the name there.
extern const char nulByteProblem[];

// The number (from 1) of the first line that holds a NUL byte; 0 when none
// does.
std::size_t firstLineWithNul(const std::vector<std::string>& lines);

// "LIST line N: problem", what names a wrong line of a list (LIST as
// inputShownName gives it).
std::string listLineProblem(const std::string& list, std::size_t line, const std::string& problem);

// The words of one line of a job list, split as a shell splits them, with
// nothing expanded: blanks (spaces, tabs) part words; '...' keeps what it
// holds as it is; "..." too, but for \" that stands for "; a backslash
// outside quotes keeps the blank, quote or '#' after it in the word. Any
// other backslash is itself, so Windows paths such as C:\data\a.smp and
// \\server\share\a.smp are words as written. '#' at the start of a word
// begins a comment that runs to the line's end. False, with problem set,
// for a quote that is not closed. end, if given, is set to where the
// comment begins (the line's length when there is none).
bool splitWords(const std::string& line, std::vector<std::string>& words, std::string& problem,
                std::size_t* end = nullptr);

// The line numbers a --lines option selects: "N", "N-M" or "N-", counted
// from 1. False, with problem set, for anything else.
struct LineRange {
    std::size_t first = 1;
    std::size_t last = static_cast<std::size_t>(-1);
    bool holds(std::size_t line) const { return line >= first && line <= last; }
};
bool readLineRange(const std::string& text, LineRange& range, std::string& problem);

#endif
