/*
 * Sorts a command's words, in one pass from left to right, into operands and option values, by the
 * table of options the caller gives. Short and long spellings are both stored under the long name,
 * so callers look up one key. The index of the pass is shared with the branches: an option whose
 * value is a later argument moves it on, so that the value isn't read again as an operand. The
 * first wrong option ends the pass, leaving what was parsed before it in the result.
 */
#include "tool/arguments.h"

namespace {

const Option* findLong(const std::vector<Option>& options, const std::string& name) {
    for (const Option& option : options)
        if (option.longName == name) return &option;
    return nullptr;
}

// Options with shortName 0 are passed over, or a NUL byte in a cluster would match them.
const Option* findShort(const std::vector<Option>& options, char name) {
    for (const Option& option : options)
        if (option.shortName != 0 && option.shortName == name) return &option;
    return nullptr;
}

// "-" alone is an operand, as is anything not led by '-'.
bool isOption(const std::string& argument) {
    return argument.size() >= 2 && argument[0] == '-';
}

}  // namespace

bool parseArguments(const std::vector<std::string>& args, const std::vector<Option>& options,
                    ParsedArguments& parsed, std::string& problem) {
    parsed = ParsedArguments();
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& argument = args[i];
        if (optionsEnded || !isOption(argument)) {
            parsed.operands.push_back(argument);
            // Counts options too: "a -x b", with -x a flag, gives places 0 and 2.
            parsed.operandPlaces.push_back(i);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument[1] == '-') {
            // The first '=' parts name from value: in "--lines=2-5" it is at 7, so the name is the
            // 5 characters from 2. A later '=' stays in the value.
            const std::size_t equals = argument.find('=');
            const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            const Option* option = findLong(options, name);
            if (!option) {
                problem = "unknown option '--" + name + "'";
                return false;
            }
            std::string value;
            if (equals != std::string::npos) {
                if (!option->takesValue) {
                    problem = "option '--" + name + "' takes no value";
                    return false;
                }
                value = argument.substr(equals + 1);
            } else if (option->takesValue) {
                if (i + 1 == args.size()) {
                    problem = "option '--" + name + "' needs a value";
                    return false;
                }
                // Taken whatever it looks like, even when led by '-'.
                value = args[++i];
            }
            parsed.options[option->longName].push_back(value);
            // The "=" form takes just its one value. The loop stops at "--" too, but takes "-" as
            // a value.
            if (option->takesValues && equals == std::string::npos)
                while (i + 1 < args.size() && !isOption(args[i + 1]))
                    parsed.options[option->longName].push_back(args[++i]);
        } else {
            // A cluster of short options; one that takes a value takes the
            // rest of the cluster, or else the next argument.
            for (std::size_t at = 1; at < argument.size(); ++at) {
                const Option* option = findShort(options, argument[at]);
                if (!option) {
                    problem = std::string("unknown option '-") + argument[at] + "'";
                    return false;
                }
                if (!option->takesValue) {
                    parsed.options[option->longName].push_back("");
                    continue;
                }
                // For "-j8" this is "8". At the cluster's last letter at + 1 equals the size,
                // where substr gives "" and doesn't throw.
                std::string value = argument.substr(at + 1);
                if (value.empty()) {
                    if (i + 1 == args.size()) {
                        problem = std::string("option '-") + argument[at] + "' needs a value";
                        return false;
                    }
                    value = args[++i];
                }
                parsed.options[option->longName].push_back(value);
                break;
            }
        }
    }
    return true;
}
