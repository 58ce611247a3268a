#include "host/plugin_log.h"

#include "host/host_functions.h"

GLZTLog pluginLog;

GLZTLog::GLZTBuf::~GLZTBuf() {
    sync();
}

int GLZTLog::GLZTBuf::sync() {
    try {
        const std::string text = str();
        logText(text.c_str());
    } catch (...) {
        // No memory for the copy: the piece is lost, the stream stays usable.
    }
    str(std::string());
    return 0;
}

GLZTLog::GLZTLog() : std::ostream(new GLZTBuf) {}

GLZTLog::~GLZTLog() {
    delete rdbuf();
}

void writeLogLine(const char* first, const char* second, const char* third) {
    try {
        // A write that failed earlier (no memory for the text) left the
        // stream bad; start each line from a good state so the log is not
        // silenced for the rest of the session.
        pluginLog.clear();
        pluginLog << first << second << third;
        // A piece that could not be written whole would stay in the buffer
        // and go out in front of the next line: drop it, the line is lost.
        if (!pluginLog) static_cast<std::stringbuf*>(pluginLog.rdbuf())->str(std::string());
        pluginLog.flush();
    } catch (...) {
    }
}
