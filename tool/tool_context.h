// The context the tool reads and writes SMP files in: the system's files,
// the platform's allocator, and a reporter that prints each failure as
// "tessaweld: FILE: reason" on standard error, in the system's words where
// a call of the system failed. The writer's temporary file is the one that
// an interrupting signal removes (see platform/signals.h).
#ifndef TESSAWELD_TOOL_TOOL_CONTEXT_H
#define TESSAWELD_TOOL_TOOL_CONTEXT_H

#include <string>

#include "smp/smp_context.h"

enum class ReplacePolicy {
    replace,        // a file at the output's name is replaced
    replaceNothing  // whatever has the output's name by the final move stays, a link too, and the save is refused
};

// The tool reads whatever it is named, a pipe too. With flushToDisk a save
// is flushed to the disk before its move (the tool's --sync).
SMPContext toolContext(ReplacePolicy policy, bool flushToDisk = false);

// The refusal of an output name that a file has already.
std::string nameTakenMessage(const std::string& name);

// The reason a failure gives, as the tool words it; empty for a failure
// that adds nothing to one reported before it (a failed load after its
// cause).
std::string failureReason(const SMPFailure& failure);

#endif
