// The command line of one command: options anywhere among the operands,
// "--" ends the options, "-" alone is an operand.
//   long options:  --name, --name VALUE, --name=VALUE, --name VALUE VALUE...
//   short options: -x, -x VALUE, -xVALUE, and flags together (-fo OUT)
#ifndef TESSAWELD_TOOL_ARGUMENTS_H
#define TESSAWELD_TOOL_ARGUMENTS_H

#include <map>
#include <string>
#include <vector>

struct Option {
    std::string longName;  // without its "--"
    char shortName;        // 0 for none
    bool takesValue;
    // Takes, besides its value, every argument after it up to the next
    // option ("--name V1 V2 V3"), each as a value of its own.
    bool takesValues = false;
};

struct ParsedArguments {
    std::vector<std::string> operands;
    // Where each operand stands among the arguments parsed.
    std::vector<std::size_t> operandPlaces;
    // By long name, the value of each use in order ("" for a flag).
    std::map<std::string, std::vector<std::string>> options;

    bool has(const std::string& name) const { return options.count(name) != 0; }
    // The values of each use of an option, in order; none when it is not used.
    std::vector<std::string> valuesOf(const std::string& name) const {
        return has(name) ? options.at(name) : std::vector<std::string>();
    }
};

// Parses args against options. False, with problem set to a sentence, for an
// unknown option, a missing value or a value given to a flag.
bool parseArguments(const std::vector<std::string>& args, const std::vector<Option>& options,
                    ParsedArguments& parsed, std::string& problem);

#endif
