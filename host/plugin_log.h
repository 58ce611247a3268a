// The plug-in's log stream. Text written to pluginLog collects in its buffer;
// each flush sends everything collected to the host's log as one piece and
// starts the buffer empty.
#ifndef TESSAWELD_PLUGIN_LOG_H
#define TESSAWELD_PLUGIN_LOG_H

#include <ostream>
#include <sstream>

class GLZTLog : public std::ostream {
public:
    class GLZTBuf : public std::stringbuf {
    public:
        GLZTBuf() = default;
        ~GLZTBuf() override;

    protected:
        // Sends the collected text through ztLogText, empties the buffer and
        // returns 0. Text is dropped while ztLogText is unbound.
        int sync() override;
    };

    GLZTLog();
    ~GLZTLog() override;
};

extern GLZTLog pluginLog;

// Writes the pieces of one log line to pluginLog and flushes once, so the host
// receives them as one entry.
void writeLogLine(const char* first, const char* second, const char* third = "");

#endif
