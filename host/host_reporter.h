// The plug-in's side of reporting: every text of host/messages.h sent on its
// channel, the texts that tell the host's user of each failure of the SMP
// reader and writer, and the plug-in's context, whose reporter sends them.
#ifndef TESSAWELD_HOST_HOST_REPORTER_H
#define TESSAWELD_HOST_HOST_REPORTER_H

#include <cstddef>
#include <string>

#include "host/messages.h"
#include "smp/smp_context.h"
#include "smp/smp_failure.h"

// The text of message with file in place of TESSAWELD_MESSAGE_FILE; the
// text as it is when it names no file. Throws std::bad_alloc.
std::string messageWithFile(Message message, const char* file);

// Sends one text on its channel: the host's message box or log (dropped
// while that entry is unbound), or standard output; a text that names a
// file names file. Throws nothing: without memory for the name, the text
// goes as it is.
void sendToHost(Message message, const char* file = "");

// The texts that tell the host's user of a failure, in the order they go
// out: of the reader's and the writer's, and of the merge's own (a refusal,
// a changed first input, memory that ran out for the merged blocks). A file
// whose version field holds the marker gets none: to the plug-in it cannot
// be told from a failed load. Memory that ran out while reading or writing
// is told as the reader's or the writer's guard tells any failure. A name
// that a file took, where the save may replace nothing (the merge command's
// save under a name its dialog did not confirm), is told with that name.
struct SMPFailureTexts {
    Message texts[2];
    std::size_t count;
    const Message* begin() const { return texts; }
    const Message* end() const { return texts + count; }
};
SMPFailureTexts smpFailureTexts(const SMPFailure& failure);

// The plug-in's reporter: the texts of smpFailureTexts, in order, each on
// its channel, naming the failure's file where they name one.
void reportToHost(const SMPFailure& failure);

// The context the plug-in reads and writes in: the real file calls and
// allocator, and reportToHost. Made once, on first use.
const SMPContext& pluginContext();

#endif
