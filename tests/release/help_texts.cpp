// Prints, as JSON, every text that the plug-in, its reader and its writer
// can show their user, from the one list in host/messages.h, what stands in
// a text where it names a file, and the plug-in's version: what the help
// page must hold, for its test.
#include <cstdio>
#include <string>

#include "host/messages.h"
#include "plugin/plugin_info.h"

namespace {

std::string quoted(const char* text) {
    std::string json = "\"";
    for (const char* c = text; *c; ++c) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte == '"' || byte == '\\') {
            json += '\\';
            json += *c;
        } else if (byte == '\n') {
            json += "\\n";
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            json += escape;
        } else {
            json += *c;
        }
    }
    return json + '"';
}

const char* channelName(MessageChannel channel) {
    switch (channel) {
    case MessageChannel::messageBox: return "messageBox";
    case MessageChannel::hostLog: return "hostLog";
    case MessageChannel::standardOutput: return "standardOutput";
    }
    return "";
}

}  // namespace

int main() {
    std::printf("{\"version\": %s, \"file\": %s, \"messages\": [", quoted(pluginVersion).c_str(),
                quoted(TESSAWELD_MESSAGE_FILE).c_str());
    const char* separator = "\n";
#define TESSAWELD_PRINT_MESSAGE(name, channel, text)                                       \
    std::printf("%s  {\"name\": \"%s\", \"channel\": \"%s\", \"text\": %s}", separator, #name, \
                channelName(MessageChannel::channel), quoted(text).c_str());              \
    separator = ",\n";
    TESSAWELD_MESSAGES(TESSAWELD_PRINT_MESSAGE)
#undef TESSAWELD_PRINT_MESSAGE
    std::printf("\n]}\n");
    return std::fflush(stdout) == 0 ? 0 : 1;
}
