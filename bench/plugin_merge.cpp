// The plug-in's merge as a program, for the benchmarks: mergeSMPFiles on the
// three names its dialogs would give, in the plug-in's context (the real file
// calls and value blocks) with its failures printed on standard error
// instead of sent to the host. No dialogs, no host.
//
//     plugin_merge FIRST SECOND OUT     (OUT gets ".smp" as in the plug-in;
//                                        exit status 1 when the merge fails)
#include <cstdio>
#include <cstring>

#include "merge/merge.h"
#include "platform/errors.h"

namespace {

void printFailure(const SMPFailure& failure) {
    std::fprintf(stderr, "plugin_merge: %s: %s failed (SMPFailureKind %d)%s%s\n", failure.path ? failure.path : "",
                 failure.operation == SMPOperation::reading   ? "reading"
                 : failure.operation == SMPOperation::writing ? "writing"
                                                              : "merging",
                 static_cast<int>(failure.kind),
                 failure.systemError ? ": " : "",
                 failure.systemError ? systemErrorText(failure.systemError).c_str() : "");
}

}  // namespace

int main(int argc, char** argv) {
    const char usage[] = "usage: plugin_merge FIRST SECOND OUT\n";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc != 4) {
        std::fputs(usage, stderr);
        return 1;
    }
    const SMPContext context(printFailure);
    const SMPResult merged = mergeSMPFiles(argv[1], argv[2], argv[3], context);
    if (merged) return 0;
    // A failed load or write was printed as it happened.
    if (!merged.reported()) printFailure(merged.failure());
    return 1;
}
