// The host that the tool plays for the plug-in's code. While a ToolHost
// lives, the entries of the host function table that the merge command and
// the SMP reader and writer call are bound to it: the file dialogs answer
// from the command line, and message boxes, log pieces and the reader's and
// writer's guard messages are kept, in order, for the tool to report. Opening
// a file to read and making the writer's output are noted on the way, so a
// failure can name its file; the writer's temporary file is the one that an
// interrupting signal removes (see platform/signals.h).
#ifndef TESSAWELD_TOOL_TOOL_HOST_H
#define TESSAWELD_TOOL_TOOL_HOST_H

#include <cstddef>
#include <string>
#include <vector>

#include "smp/smp_stdio.h"

// One at a time: a ToolHost is never made while another lives.
class ToolHost {
public:
    // answers: the paths the file dialogs return, one per dialog, in order;
    // a dialog past the last answer is cancelled.
    explicit ToolHost(std::vector<std::string> answers = {});
    // Empties the entries again and puts back the file calls and the guard
    // printer as they were.
    ~ToolHost();
    ToolHost(const ToolHost&) = delete;
    ToolHost& operator=(const ToolHost&) = delete;

    // Whether the plug-in's code had anything to say.
    bool said() const { return !texts_.empty(); }
    // Whether a log piece came. Of the plug-in's code only a failed load
    // logs anything, and a successful merge its last step.
    bool logged() const { return logged_; }
    // Whether the SMP writer began to make its output.
    bool writing() const { return writing_; }
    // From now on the writer's last step, the move of the finished file to
    // its name, replaces nothing: a file that has the name by then stays.
    void replaceNothing();
    // Whether that move found a file at the name.
    bool nameTaken() const { return nameTaken_; }

    // Every text on standard error, in order, each as "tessaweld: FILE:
    // TEXT", or "tessaweld: TEXT" when file is empty.
    void report(const std::string& file) const;
    // The same for texts said while files were read, each naming the file
    // last opened for reading when it came: the file that load was reading.
    void reportLoads() const;
    // After loadSMP marked the record of path as failed: what the load said,
    // or, when it said nothing, that the file's own version field holds the
    // marker.
    void reportFailedLoad(const std::string& path) const;

private:
    struct Text {
        std::string text;
        std::string reading;  // the path last opened for reading
    };
    static int answerDialog(const char* title, const char* second, const char* filter, char* path);
    static void keepText(const char* text);
    static void keepLogText(const char* text);
    static std::FILE* openNoting(const char* path, const char* mode);
    static std::FILE* createNoting(const std::string& folder, std::string& name);
    static bool moveNoting(const char* from, const char* to);
    static bool moveToNewNameNoting(const char* from, const char* to);
    static int removeNoting(const char* path);
    void print(const Text& text, const std::string& file) const;

    std::vector<std::string> answers_;
    std::size_t nextAnswer_ = 0;
    std::vector<Text> texts_;
    bool logged_ = false;
    std::string lastRead_;
    bool writing_ = false;
    bool nameTaken_ = false;
    const SMPFileCalls fileCalls_;
    void (*const printer_)(const char*);
};

#endif
