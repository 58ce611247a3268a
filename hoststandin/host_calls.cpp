#include "hoststandin/standin.h"

#include <cstdio>
#include <cstring>

#include "host/host_function_list.h"
#include "platform/terminal.h"

namespace {

// Null while no transcript is open, which record takes as nothing to do.
std::FILE* transcript = nullptr;

// Backslash escapes for the characters that would break a line or a field
// apart, and for the backslash itself. For a person also the double
// quote and every other control character, as \xHH, so that an escape
// sequence typed at the prompt shows as text instead of acting on the
// terminal.
std::string escaped(const char* text, bool forPerson) {
    std::string result;
    for (const char* c = text; *c; ++c) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the test for codes
        // below 0x20; as unsigned they are copied unchanged, so UTF-8 text stays whole.
        const unsigned char code = static_cast<unsigned char>(*c);
        switch (code) {
        case '\\': result += "\\\\"; break;
        case '\n': result += "\\n"; break;
        case '\t': result += "\\t"; break;
        case '\r': result += "\\r"; break;
        case '"':
            result += forPerson ? "\\\"" : "\"";
            break;
        default:
            if (forPerson && (code < 0x20 || code == 0x7f)) {
                // Backslash, x, two digits and the terminating zero: code 0x1b becomes \x1b.
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02x", code);
                result += hex;
            } else {
                result += *c;
            }
        }
    }
    return result;
}

// Asks on the terminal until the answer fits the host's path buffer; an
// empty line or the end of input cancels.
DialogAnswer prompt(const char* operation, const char* title) {
    for (;;) {
        std::printf("  dialog %s %s, path (empty to cancel): ", operation, quoted(title).c_str());
        std::fflush(stdout);
        char line[4096];
        if (!std::fgets(line, sizeof line, stdin)) return {false, ""};
        std::string path = line;
        while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
        if (path.empty()) return {false, ""};
        if (path.size() < hostPathBufferSize) return {true, path};
        std::printf("  too long: the host's path buffer holds %d characters\n",
                    hostPathBufferSize - 1);
    }
}

DialogAnswer nextAnswer(const char* operation, const char* title) {
    HostSettings& settings = hostSettings();
    // Once answers are given the terminal is not asked, even after the last is used: further
    // dialogs are cancelled, so a scripted run cannot stall.
    if (!settings.answersGiven) {
        if (inputIsTerminal()) return prompt(operation, title);
        return {false, ""};
    }
    if (settings.answers.empty()) return {false, ""};
    DialogAnswer answer = settings.answers.front();
    settings.answers.pop_front();
    return answer;
}

}  // namespace

HostSettings& hostSettings() {
    static HostSettings settings;
    return settings;
}

bool openTranscript(const char* path) {
    // Binary, so that a line ends in \n on every system.
    transcript = std::fopen(path, "wb");
    return transcript != nullptr;
}

void closeTranscript() {
    if (transcript) std::fclose(transcript);
    transcript = nullptr;
}

void record(std::initializer_list<const char*> fields) {
    if (!transcript) return;
    std::string line;
    for (const char* field : fields) {
        if (!line.empty()) line += '\t';
        // A null field stays distinct from any text, because escaped doubles a real backslash: the
        // text \N is written as \\N.
        line += field ? escaped(field, false) : "\\N";
    }
    line += '\n';
    std::fputs(line.c_str(), transcript);
    // Flushed line by line, so the calls made before a crash are already in the file.
    std::fflush(transcript);
}

void say(const char* label, const std::string& text) {
    // Pads the label to nine columns so the texts line up: "  dialog" has eight characters and
    // gets one space, "  log" has five and gets four.
    std::printf("%-9s%s\n", label, text.c_str());
    std::fflush(stdout);
}

std::string quoted(const char* text) {
    return text ? "\"" + escaped(text, true) + "\"" : "(null)";
}

void hostGetVersion(int* major, int* minor, int* third) {
    const int* version = hostSettings().version;
    if (major) *major = version[0];
    if (minor) *minor = version[1];
    if (third) *third = version[2];
    // Kept in named strings because record takes bare pointers, which must stay valid until it
    // returns.
    std::string numbers[3] = {std::to_string(version[0]), std::to_string(version[1]),
                              std::to_string(version[2])};
    record({"call", "ztGetVersionOfGyroLumenZT", numbers[0].c_str(), numbers[1].c_str(),
            numbers[2].c_str()});
    say("  call", "ztGetVersionOfGyroLumenZT -> " + numbers[0] + "." + numbers[1] + "." + numbers[2]);
}

void hostShowLogTab() {
    record({"call", "ztShowLogTab"});
    say("  call", "ztShowLogTab: the log tab is shown");
}

void hostLogText(const char* text) {
    record({"call", "ztLogText", text});
    say("  log", quoted(text));
}

void hostMessageBox(const char* text) {
    record({"call", "ztMessageBox", text});
    say("  box", quoted(text));
}

int hostFileDialog(const char* operation, const char* title, const char* second,
                   const char* filter, char* path) {
    const DialogAnswer answer = nextAnswer(operation, title);
    // Without a buffer there is nowhere to put the name, so a null path counts as cancelled even
    // when an answer was taken.
    const bool chosen = answer.chosen && path;
    // The added 1 copies the terminating zero.
    if (chosen) std::memcpy(path, answer.path.c_str(), answer.path.size() + 1);
    record({"call", operation, title, second, filter, chosen ? "1" : "0",
            chosen ? answer.path.c_str() : ""});
    say("  dialog", std::string(operation) + " " + quoted(title) + " " + quoted(second) + " " +
                        quoted(filter) + " -> " + (chosen ? quoted(path) : "cancelled"));
    return chosen ? 1 : 0;
}

void hostOtherCall(const char* operation) {
    record({"call", operation});
    say("  call", std::string(operation) + " (does nothing here)");
}
