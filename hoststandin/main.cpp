// The host stand-in: a program named like the host that loads a plug-in
// library the way the host does and drives it through one lifecycle. It
// prints for a person every log piece, message box and dialog, and can write
// a transcript for tests. Run it with --help for its options.
//
// Transcript: one event per line, fields separated by tabs. In a field,
// backslash, line feed, tab and carriage return are written as \\, \n, \t and
// \r; a null text is the field \N. The first field names the event:
//   begin  STEP [ARGUMENT]       a lifecycle step starts: load (argument: the
//                                library's path), createPlugin, initPlugin,
//                                execute, delete, unload
//   end    STEP [RESULT [TEXT]]  it ended: load ok|failed, createPlugin
//                                ok|missing|null, initPlugin and execute
//                                true|false; delete and unload have none.
//                                A failure carries the system's message.
//   info   EXPORT ADDRESS TEXT   an information export was called: the
//                                address it returned (hexadecimal, "null",
//                                or "missing" when the library lacks the
//                                export) and the text there (\N for none).
//                                Each is called after the library is loaded
//                                and again after the plug-in is deleted.
//   call   OPERATION ARGS...     the plug-in called a host operation:
//     ztGetVersionOfGyroLumenZT MAJOR MINOR THIRD   (the numbers given)
//     ztShowLogTab
//     ztLogText TEXT, ztMessageBox TEXT
//     ztGetOpenFileName|ztGetSaveFileName TITLE SECOND FILTER RESULT PATH
//                                (RESULT 1 and the chosen path, or 0 and an
//                                empty path when the dialog was cancelled)
//     any other host operation: its name alone
// A call belongs to the step whose begin and end surround it; the calls
// between "begin unload" and "end unload" are those of the library's own
// termination.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/host_function_list.h"
#include "hoststandin/plugin_calls.h"
#include "hoststandin/standin.h"
#include "platform/library.h"

namespace {

typedef void* (*CreatePluginFn)();
typedef const char* (*InfoFn)();

const char* const infoExports[] = {"getPluginName", "getPluginDescription", "getAuthor",
                                   "getHelpFile",   "getPluginVersion",     "getGUIScript"};

struct Options {
    std::string library;
    std::string transcript;
    long executions = 1;
};

enum ExitCode { ranLifecycle = 0, libraryUnusable = 1, usageError = 2 };

void printUsage(std::FILE* out, const char* program) {
    std::fprintf(out,
        "Usage: %s [OPTION]... PLUGIN-LIBRARY\n"
        "\n"
        "Loads a plug-in library the way the host does and drives it: reads its six\n"
        "information strings, creates the plug-in, calls initPlugin and, when that\n"
        "returns true, execute; then deletes the plug-in and unloads the library.\n"
        "Prints each step, each log piece, message box and dialog; line breaks in\n"
        "control characters in texts show escaped (\\n, \\t, \\x1b).\n"
        "\n"
        "  --choose PATH         answer the next file dialog with PATH\n"
        "  --cancel              cancel the next file dialog\n"
        "                        Answers go to the dialogs in the order given; a\n"
        "                        dialog past the last one is cancelled. With none\n"
        "                        given, each dialog asks on the terminal, or is\n"
        "                        cancelled when standard input is not a terminal.\n"
        "  --host-version X.Y.Z  the host version to report (default 2.8.0; the\n"
        "                        numbers may be negative)\n"
        "  --execute N           call execute N times (default 1)\n"
        "  --transcript FILE     write every host call and step to FILE, one per line\n"
        "  --help                show this help\n"
        "\n"
        "Exit status: 0 when the lifecycle ran, whatever initPlugin and execute\n"
        "returned; 1 when the library cannot be loaded, has no createPlugin or\n"
        "createPlugin gives no object; 2 for a wrong command line.\n",
        program);
}

bool parseInt(const std::string& text, long low, long high, long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && value >= low && value <= high;
}

bool parseVersion(const std::string& text, int version[3]) {
    size_t start = 0;
    for (int part = 0; part < 3; ++part) {
        size_t dot = part < 2 ? text.find('.', start) : text.size();
        long number;
        if (dot == std::string::npos ||
            !parseInt(text.substr(start, dot - start), -2147483647L - 1, 2147483647L, number))
            return false;
        version[part] = static_cast<int>(number);
        start = dot + 1;
    }
    return true;
}

// Reads the command line into options and the host's settings; prints the
// problem and returns false when it is wrong.
bool parseArguments(int argc, char** argv, Options& options) {
    HostSettings& host = hostSettings();
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--cancel") {
            host.answers.push_back({false, ""});
            host.answersGiven = true;
        } else if (argument == "--choose" && hasValue) {
            const std::string path = argv[++i];
            if (path.size() >= hostPathBufferSize) {
                std::fprintf(stderr, "--choose: the path is longer than the host's %d characters\n",
                             hostPathBufferSize - 1);
                return false;
            }
            host.answers.push_back({true, path});
            host.answersGiven = true;
        } else if (argument == "--host-version" && hasValue) {
            if (!parseVersion(argv[++i], host.version)) {
                std::fprintf(stderr, "--host-version wants three whole numbers, like 2.8.0\n");
                return false;
            }
        } else if (argument == "--execute" && hasValue) {
            if (!parseInt(argv[++i], 0, 1000000, options.executions)) {
                std::fprintf(stderr, "--execute wants a count from 0\n");
                return false;
            }
        } else if (argument == "--transcript" && hasValue) {
            options.transcript = argv[++i];
        } else if (argument.size() > 1 && argument[0] == '-') {
            std::fprintf(stderr, "unknown option or missing value: %s\n", argument.c_str());
            return false;
        } else if (options.library.empty()) {
            options.library = argument;
        } else {
            std::fprintf(stderr, "only one plug-in library, please: %s\n", argument.c_str());
            return false;
        }
    }
    if (options.library.empty()) {
        std::fprintf(stderr, "no plug-in library given\n");
        return false;
    }
    return true;
}

struct LibraryCloser {
    void operator()(Module* library) const { closeLibrary(library); }
};
using LibraryOwner = std::unique_ptr<Module, LibraryCloser>;

// The plug-in object, deleted as the host deletes it.
struct PluginDeleter {
    void operator()(void* plugin) const { standinDeletePlugin(plugin); }
};
using PluginOwner = std::unique_ptr<void, PluginDeleter>;

// Calls the six information exports and records what each returned. A
// person sees the texts the first time; later only whether any changed.
std::vector<std::string> readInfo(Module* library, const std::vector<std::string>& earlier = {}) {
    std::vector<std::string> shown;
    for (const char* name : infoExports) {
        InfoFn info = reinterpret_cast<InfoFn>(findSymbol(library, name));
        const char* text = info ? info() : nullptr;
        char address[32] = "missing";
        if (info && !text) std::strcpy(address, "null");
        if (text)
            std::snprintf(address, sizeof address, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(text));
        record({"info", name, address, text});
        shown.push_back(std::string(name) + " " + (info ? quoted(text) + " at " + address : "is missing"));
    }
    if (shown == earlier) {
        say("info", "the same texts at the same addresses");
    } else {
        for (const std::string& line : shown) say("info", line);
    }
    return shown;
}

const char* truth(bool value) { return value ? "true" : "false"; }

// Drives the plug-in through its lifecycle. Everything it loaded or created
// is released on every way out.
int runLifecycle(const Options& options) {
    const char* path = options.library.c_str();
    record({"begin", "load", path});
    say("load", path);
    LibraryOwner library(openLibrary(path));
    if (!library) {
        const std::string error = libraryError();
        record({"end", "load", "failed", error.c_str()});
        say("", "cannot load the library: " + error);
        return libraryUnusable;
    }
    record({"end", "load", "ok"});
    const std::vector<std::string> info = readInfo(library.get());

    record({"begin", "createPlugin"});
    say("create", "createPlugin()");
    CreatePluginFn create = reinterpret_cast<CreatePluginFn>(findSymbol(library.get(), "createPlugin"));
    PluginOwner plugin(create ? create() : nullptr);
    const bool created = plugin != nullptr;
    if (!created) {
        record({"end", "createPlugin", create ? "null" : "missing"});
        say("", create ? "createPlugin returned null" : "the library has no createPlugin");
    } else {
        record({"end", "createPlugin", "ok"});

        record({"begin", "initPlugin"});
        say("init", "initPlugin()");
        const bool ready = standinInitPlugin(plugin.get());
        record({"end", "initPlugin", truth(ready)});
        say("init", std::string("-> ") + truth(ready));

        for (long run = 1; ready && run <= options.executions; ++run) {
            record({"begin", "execute"});
            say("execute", "execute(), " + std::to_string(run) + " of " +
                               std::to_string(options.executions));
            const bool done = standinExecute(plugin.get());
            record({"end", "execute", truth(done)});
            say("execute", std::string("-> ") + truth(done));
        }

        record({"begin", "delete"});
        say("delete", "the plug-in object");
        plugin.reset();
        record({"end", "delete"});
        readInfo(library.get(), info);
    }

    record({"begin", "unload"});
    say("unload", path);
    library.reset();
    record({"end", "unload"});
    return created ? ranLifecycle : libraryUnusable;
}

}  // namespace

int main(int argc, char** argv) {
    const char* program = argc > 0 ? argv[0] : "GyroLumenZT.exe";
    for (const char* slash = program; *slash; ++slash)
        if (*slash == '/' || *slash == '\\') program = slash + 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            printUsage(stdout, program);
            return ranLifecycle;
        }
    }
    Options options;
    if (!parseArguments(argc, argv, options)) {
        std::fprintf(stderr, "Try '%s --help'.\n", program);
        return usageError;
    }
    if (!options.transcript.empty() && !openTranscript(options.transcript.c_str())) {
        std::fprintf(stderr, "cannot write the transcript %s\n", options.transcript.c_str());
        return usageError;
    }
    const int* version = hostSettings().version;
    say("host", std::string(program) + ", a stand-in for the host, version " +
                    std::to_string(version[0]) + "." + std::to_string(version[1]) + "." +
                    std::to_string(version[2]));
    const int status = runLifecycle(options);
    closeTranscript();
    return status;
}
