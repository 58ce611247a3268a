// The host that the tool plays for the plug-in's code. While a ToolHost
// lives, the entries of the host function table that the merge command
// calls, and the reporter of the SMP reader's and writer's failures, are
// bound to it: the file dialogs answer from the command line, and each
// message box and each failure is reported on standard error as it comes, a
// failure with the file it names. The writer's temporary file is the one
// that an interrupting signal removes (see platform/signals.h).
#ifndef TESSAWELD_TOOL_TOOL_HOST_H
#define TESSAWELD_TOOL_TOOL_HOST_H

#include <cstddef>
#include <string>
#include <vector>

#include "smp/smp_failure.h"
#include "smp/smp_save.h"
#include "smp/smp_stdio.h"

// One at a time: a ToolHost is never made while another lives.
class ToolHost {
public:
    // answers: the paths the file dialogs return, one per dialog, in order;
    // a dialog past the last answer is cancelled.
    explicit ToolHost(std::vector<std::string> answers = {});
    // Empties the entries again and puts back the file calls, the save
    // options and the reporter as they were.
    ~ToolHost();
    ToolHost(const ToolHost&) = delete;
    ToolHost& operator=(const ToolHost&) = delete;

    // Whether the plug-in's code reported anything.
    bool said() const { return said_; }
    // From now on the writer's saves replace nothing: whatever has the name
    // by the final move stays, a link included, and refusal is reported in
    // place of the writer's failure.
    void replaceNothing(std::string refusal);
    // From now on the writer's saves flush the file to the disk before the
    // move, and the folder after it.
    void flushToDisk() { smpSaveOptions.flushToDisk = true; }

private:
    static int answerDialog(const char* title, const char* second, const char* filter, char* path);
    static void reportMessage(const char* text);
    static void reportFailure(const SMPFailure& failure);
    static std::FILE* createRemovedOnSignal(const std::string& folder, std::string& name);
    static bool moveNoting(const char* from, const char* to);
    static MoveResult moveToNewNameNoting(const char* from, const char* to);
    static int removeNoting(const char* path);

    std::vector<std::string> answers_;
    std::size_t nextAnswer_ = 0;
    bool said_ = false;
    std::string nameTakenRefusal_;
    const SMPFileCalls fileCalls_;
    const SaveOptions saveOptions_;
    void (*const reporter_)(const SMPFailure&);
};

#endif
