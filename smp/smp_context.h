// The context the SMP reader, the writer and the value blocks run in: the
// file calls, the allocator of the value blocks, the reporter of failures
// and the options of the writer's saves, made by the caller and passed to
// loadSMP, readSMPFile and writeSMPFile.
// The plug-in makes its own once (host/host_reporter.h); the tool, the tests
// and the fuzz target make theirs. Nothing in it changes once it is made.
#ifndef TESSAWELD_SMP_SMP_CONTEXT_H
#define TESSAWELD_SMP_SMP_CONTEXT_H

#include "smp/smp_failure.h"
#include "smp/smp_save.h"
#include "smp/smp_stdio.h"
#include "smp/smp_values.h"

// Called once for each failure, where the reader or writer gives up, after
// the file is closed and outside their guards: what a reporter throws
// reaches their caller.
using SMPReporter = void (*)(const SMPFailure& failure);

class SMPContext {
public:
    // Every entry has a value: the file calls and the allocator are the real
    // ones unless the caller replaced some. Throws std::invalid_argument
    // when an entry was set to null, so a context missing one cannot be made.
    explicit SMPContext(SMPReporter reporter, const SMPFileCalls& fileCalls = SMPFileCalls(),
                        const ValueBlockCalls& valueCalls = ValueBlockCalls(),
                        const SaveOptions& saveOptions = SaveOptions());

    const SMPReporter report;
    const SMPFileCalls files;
    const ValueBlockCalls values;
    const SaveOptions save;
};

#endif
