/*
 * Turns a failure of the SMP code into texts for the host's user and sends them out. A failure's
 * kind, and for exhausted memory its operation, picks up to two messages; each then has its file
 * name filled in and goes to the message box, the log or standard output, as its channel says. The
 * context built here carries that path as its reporter, so code that runs in it needs no knowledge
 * of the host.
 */
#include "host/host_reporter.h"

#include <cstdio>

#include "host/host_functions.h"

namespace {

// Plain text with no line end; a host without a console loses it.
void printToStandardOutput(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// The message-box text of a refusal.
Message refusalMessage(MergeRefusalKind kind) {
    switch (kind) {
    case MergeRefusalKind::mapCount:
        return Message::mapCount;
    case MergeRefusalKind::mapType:
        return Message::mapType;
    case MergeRefusalKind::none:
    case MergeRefusalKind::tooManyVertices:
    case MergeRefusalKind::partsTooLarge:  // a split's, never the plug-in's
    case MergeRefusalKind::partsDiffer:
        break;
    }
    // Shared by every kind that leaves the switch, so a refusal always yields some text.
    return Message::tooManyVertices;
}

}  // namespace

std::string messageWithFile(Message message, const char* file) {
    std::string text = messageText(message);
    const std::size_t at = text.find(TESSAWELD_MESSAGE_FILE);
    // The size less one leaves out the literal's ending null: six characters, "{file}", give way
    // to the name. Only the first occurrence is replaced, and a null file counts as an empty name.
    if (at != std::string::npos) text.replace(at, sizeof TESSAWELD_MESSAGE_FILE - 1, file ? file : "");
    return text;
}

void sendToHost(Message message, const char* file) {
    // Declared outside the try block because text may point into it until the sending below is
    // done.
    std::string filled;
    const char* text = messageText(message);
    try {
        filled = messageWithFile(message, file);
        text = filled.c_str();
    } catch (...) {
    }
    switch (messageChannel(message)) {
    case MessageChannel::messageBox:
        showMessage(text);
        break;
    case MessageChannel::hostLog:
        logText(text);
        break;
    case MessageChannel::standardOutput:
        printToStandardOutput(text);
        break;
    }
}

SMPFailureTexts smpFailureTexts(const SMPFailure& failure) {
    switch (failure.kind) {
    case SMPFailureKind::cannotOpen:
        return {{Message::openFailed}, 1};
    case SMPFailureKind::fileError:
    case SMPFailureKind::countOutOfBounds:
        return {{Message::fileError}, 1};
    case SMPFailureKind::dataError:
        return {{Message::dataError}, 1};
    case SMPFailureKind::outOfMemory:
        if (failure.operation == SMPOperation::reading) return {{Message::fileError}, 1};
        if (failure.operation == SMPOperation::merging) return {{Message::outOfMemory}, 1};
        // Every operation other than reading and merging ends here, told as a failed write.
        return {{Message::writeError, Message::notSaved}, 2};
    case SMPFailureKind::loadFailed:
        return {{Message::loadFailed}, 1};
    case SMPFailureKind::versionIsMarker:
        break;
    case SMPFailureKind::cannotWrite:
    case SMPFailureKind::targetNotWritable:
        return {{Message::writeError, Message::notSaved}, 2};
    case SMPFailureKind::targetExists:
        return {{Message::nameTaken}, 1};
    case SMPFailureKind::refused:
        return {{refusalMessage(failure.refusal.kind)}, 1};
    case SMPFailureKind::firstChanged:
        return {{Message::firstChanged}, 1};
    case SMPFailureKind::inputChanged:  // of the tool's streamed inputs only
    case SMPFailureKind::notConverted:  // of the conversions, which the plug-in has none of
        break;
    }
    // The unused array entries are zero, which is Message::hostTooOld, so the count alone keeps
    // that text from being sent.
    return {{}, 0};
}

void reportToHost(const SMPFailure& failure) {
    for (Message message : smpFailureTexts(failure)) sendToHost(message, failure.path);
}

const SMPContext& pluginContext() {
    static const SMPContext context(reportToHost);
    return context;
}
