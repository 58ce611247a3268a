// The host that the tool plays for the plug-in's code. While a ToolHost
// lives, the entries of the host function table that the merge command
// calls, and the reporter of the SMP reader's and writer's failures, are
// bound to it: the file dialogs answer from the command line, and each
// message box and each failure is reported on standard error as it comes, a
// failure with the file it names. The writer's temporary file is the one
// that an interrupting signal removes (see platform/signals.h). The input
// "-" is read from standard input, and the counts at the head of each file
// read and written are kept, for the tool's -v lines.
#ifndef TESSAWELD_TOOL_TOOL_HOST_H
#define TESSAWELD_TOOL_TOOL_HOST_H

#include <cstddef>
#include <string>
#include <vector>

#include "smp/smp_failure.h"
#include "smp/smp_stdio.h"

// One at a time: a ToolHost is never made while another lives.
class ToolHost {
public:
    // answers: the paths the file dialogs return, one per dialog, in order;
    // a dialog past the last answer is cancelled.
    explicit ToolHost(std::vector<std::string> answers = {});
    // Empties the entries again and puts back the file calls and the
    // reporter as they were.
    ~ToolHost();
    ToolHost(const ToolHost&) = delete;
    ToolHost& operator=(const ToolHost&) = delete;

    // Whether the plug-in's code reported anything.
    bool said() const { return said_; }
    // From now on the writer's last step, the move of the finished file to
    // its name, replaces nothing: a file that has the name by then stays,
    // and refusal is reported in place of the writer's failure.
    void replaceNothing(std::string refusal);
    // From now on the writer writes to file (standard output, a device) as
    // it goes, in place of a temporary file moved to a name, and the
    // failures it reports name the output shown. The ToolHost closes file
    // when the writer has not.
    void writeDirectly(std::FILE* file, std::string shown);

    // The vertex and map counts at the head of a file, as read or written.
    struct Counts {
        long long vertexCount = 0;
        int mapCount = 0;
    };
    // Of each file opened for reading whose head was read, in the order
    // they were opened.
    std::vector<Counts> readCounts() const;
    // Of the file written, when its head was written.
    bool writtenCounts(Counts& counts) const;

private:
    static int answerDialog(const char* title, const char* second, const char* filter, char* path);
    static void reportMessage(const char* text);
    static void reportFailure(const SMPFailure& failure);
    static std::FILE* createRemovedOnSignal(const std::string& folder, std::string& name);
    static bool moveNoting(const char* from, const char* to);
    static bool moveToNewNameNoting(const char* from, const char* to);
    static int removeNoting(const char* path);
    static std::FILE* openNoting(const char* path, const char* mode);
    static std::size_t readNoting(void* to, std::size_t size, std::size_t count, std::FILE* file);
    static std::size_t writeNoting(const void* from, std::size_t size, std::size_t count, std::FILE* file);
    static int closeNoting(std::FILE* file);
    static bool findNoTarget(const std::string& name, SaveTarget& target);

    // The first bytes that went through a stream, up to the counts.
    struct Head {
        std::FILE* file = nullptr;  // null once it is closed
        unsigned char bytes[8] = {};
        std::size_t got = 0;
        void note(const void* from, std::size_t count);
        bool counts(Counts& counts) const;
    };

    std::vector<std::string> answers_;
    std::size_t nextAnswer_ = 0;
    bool said_ = false;
    std::string nameTakenRefusal_;
    bool nameTaken_ = false;
    std::FILE* direct_ = nullptr;  // until the writer takes it
    std::FILE* directOpen_ = nullptr;  // until it is closed
    std::string directShown_;
    std::vector<Head> reads_;
    Head written_;
    const SMPFileCalls fileCalls_;
    void (*const reporter_)(const SMPFailure&);
};

#endif
