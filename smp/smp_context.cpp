#include "smp/smp_context.h"

#include <stdexcept>

namespace {

template <class... Entries>
bool allSet(Entries... entries) {
    return (... && (entries != nullptr));
}

const SMPFileCalls& checked(const SMPFileCalls& f) {
    if (!allSet(f.open, f.createTemporary, f.getByte, f.read, f.write, f.failed, f.close, f.flush, f.size, f.seek,
                f.stamp, f.findTarget, f.keepAttributes, f.moveOver, f.moveNoReplace, f.flushFolder, f.remove,
                f.lastError))
        throw std::invalid_argument("a file call of an SMP context is missing");
    return f;
}

const ValueBlockCalls& checked(const ValueBlockCalls& v) {
    if (!allSet(v.allocate, v.resize, v.release))
        throw std::invalid_argument("an allocator entry of an SMP context is missing");
    return v;
}

SMPReporter checked(SMPReporter reporter) {
    if (!reporter) throw std::invalid_argument("an SMP context needs a reporter");
    return reporter;
}

}  // namespace

SMPContext::SMPContext(SMPReporter reporter, const SMPFileCalls& fileCalls, const ValueBlockCalls& valueCalls,
                       const SaveOptions& saveOptions)
    : report(checked(reporter)), files(checked(fileCalls)), values(checked(valueCalls)), save(saveOptions) {}
