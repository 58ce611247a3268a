/*
 * Turns a failure kind into a fixed phrase held in static storage, so the pointer stays valid for
 * the whole run and nobody frees it.
 */
#include "smp/smp_failure.h"

const char* failureDescription(SMPFailureKind kind) {
    switch (kind) {
    case SMPFailureKind::cannotOpen: return "cannot be opened";
    case SMPFailureKind::fileError: return "the file ends before its header and maps do";
    case SMPFailureKind::countOutOfBounds: return "a vertex count or a map count out of bounds";
    case SMPFailureKind::dataError: return "the file ends before its values do";
    case SMPFailureKind::outOfMemory: return "not enough memory";
    case SMPFailureKind::versionIsMarker: return "its version field is -1, the mark of a file that could not be read";
    case SMPFailureKind::cannotWrite: return "cannot be written";
    case SMPFailureKind::targetNotWritable: return "may not be written";
    case SMPFailureKind::inputChanged: return "the file changed while it was being read";
    // These kinds are listed without a default, which lets a compiler's switch warning point at a
    // kind added later; they end in the empty text.
    case SMPFailureKind::loadFailed:
    case SMPFailureKind::targetExists:
    case SMPFailureKind::refused:
    case SMPFailureKind::firstChanged:
    case SMPFailureKind::notConverted: break;
    }
    return "";
}
