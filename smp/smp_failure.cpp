// The plug-in's reporting of the SMP reader's and writer's failures.
#include "smp/smp_failure.h"

#include <cstdio>

#include "host/host_functions.h"
#include "host/messages.h"

namespace {

// Plain text with no line end; a host without a console loses it.
void printToStandardOutput(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void sendToHost(const char* message) {
    switch (messageChannel(message)) {
    case MessageChannel::messageBox:
        showMessage(message);
        break;
    case MessageChannel::hostLog:
        logText(message);
        break;
    case MessageChannel::standardOutput:
        printToStandardOutput(message);
        break;
    }
}

}  // namespace

void (*reportSMPFailure)(const SMPFailure& failure) = reportToHost;

void reportToHost(const SMPFailure& failure) {
    for (const char* text : smpFailureTexts(failure.kind)) sendToHost(text);
}

SMPFailureTexts smpFailureTexts(SMPFailureKind kind) {
    switch (kind) {
    case SMPFailureKind::cannotOpen:
        return {{openFailedMessage}, 1};
    case SMPFailureKind::fileError:
        return {{fileErrorMessage}, 1};
    case SMPFailureKind::dataError:
        return {{dataErrorMessage}, 1};
    case SMPFailureKind::loadFailed:
        return {{loadFailedMessage}, 1};
    case SMPFailureKind::versionIsMarker:
        break;
    case SMPFailureKind::cannotWrite:
    case SMPFailureKind::targetNotWritable:
    case SMPFailureKind::nameTaken:
        return {{writeErrorMessage, notSavedMessage}, 2};
    }
    return {{}, 0};
}
