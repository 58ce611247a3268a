// The context the tool reads and writes SMP files in: the system's files,
// the platform's allocator, and a reporter that prints each failure as
// "tessaweld: FILE: reason" on standard error, in the system's words where
// a call of the system failed. The writer's temporary files are the ones
// that an interrupting signal removes (see platform/signals.h). The input
// "-" is standard input. What the file calls of a context keep (the stream
// of standard input, a direct output) is the context's own: a command makes
// the contexts it runs in, and commands on several threads at once do not
// meet.
#ifndef TESSAWELD_TOOL_TOOL_CONTEXT_H
#define TESSAWELD_TOOL_TOOL_CONTEXT_H

#include <cstdio>
#include <string>
#include <vector>

#include "smp/smp_context.h"

enum class ReplacePolicy {
    replace,        // a file at the output's name is replaced
    replaceNothing  // whatever has the output's name by the final move stays, a link too, and the save is refused
};

// With flushToDisk a save is flushed to the disk before its move (the
// tool's --sync).
SMPContext toolContext(ReplacePolicy policy, bool flushToDisk = false);

// The context of a save to a direct output (standard output, a device): the
// first save begun in it writes to file as it goes, in place of a temporary
// file moved to a name; nothing is replaced, moved or removed, and no size
// is checked. The save's close of file only flushes it: the caller closes
// it.
SMPContext directOutputContext(std::FILE* file, const std::string& shown);

// The tool's context for reading path, with its first bytes (up to count)
// read already into start: the first open of path in the context gives the
// stream those bytes came from, a regular file sought back to its start,
// a stream (a pipe, standard input) with those bytes read again first, so
// that a look at a file's beginning leaves all of it to the reader. start
// is empty when path cannot be opened; the reader's own open then fails and
// reports why.
SMPContext peekedInputContext(const std::string& path, std::size_t count, std::string& start);

// The refusal of an output name that a file has already.
std::string nameTakenMessage(const std::string& name);

// "tessaweld: FILE: reason" for a failure, FILE as given; the reason alone
// for an empty FILE.
void printFailureOf(const SMPFailure& failure, const std::string& file);

// The reason a failure gives, as the tool words it; empty for a failure
// that adds nothing to one reported before it (a failed load after its
// cause), and for one whose sentence the command words (a refusal of
// files to merge or split, a conversion's refusal that names an option).
std::string failureReason(const SMPFailure& failure);

#endif
