/*
 * Makes contexts whose calls are known to be non-null and picks where a load's value blocks go.
 * The public constructor checks reporter, file calls and allocator before any context exists;
 * placing copies from one already checked. newValueBlock tries an existing room, then a block with
 * room in front, then a plain one.
 */
#include "smp/smp_context.h"

#include <stdexcept>

namespace {

template <class... Entries>
bool allSet(const Entries&... entries) {
    return (... && (entries != nullptr));
}

const SMPFileCalls& checked(const SMPFileCalls& f) {
    if (!allSet(f.open, f.createTemporary, f.getByte, f.read, f.write, f.failed, f.close, f.flush, f.size, f.seek,
                f.stamp, f.findTarget, f.keepAttributes, f.moveOver, f.moveNoReplace, f.flushFolder,
                f.remove, f.lastError))
        throw std::invalid_argument("a file call of an SMP context is missing");
    return f;
}

const ValueBlockCalls& checked(const ValueBlockCalls& v) {
    if (!allSet(v.allocate, v.resize, v.release, v.mapPages, v.unmapPages))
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

// The base's placement is replaced whole, not merged.
SMPContext::SMPContext(const SMPContext& base, const ValuePlacement& placement)
    : report(base.report), files(base.files), values(base.values), save(base.save), placement(placement) {}

SMPContext SMPContext::placing(const ValuePlacement& placement) const {
    return SMPContext(*this, placement);
}

ValueBlock SMPContext::newValueBlock(std::size_t mapIndex, std::size_t count) const {
    const SMPFile* rooms = placement.intoRoomsOf;
    // A map index past the record's maps falls through to the next choice.
    if (rooms && mapIndex < rooms->maps.size()) {
        ValueBlock room = roomBefore(rooms->maps[mapIndex].values, count);
        if (room) return room;
    }
    if (const SMPFile* front = placement.roomFor) {
        // Cast directly, a negative vertexCount would become a huge size_t.
        const std::size_t roomCount = front->vertexCount > 0 ? static_cast<std::size_t>(front->vertexCount) : 0;
        // Room and block count together: 1000 and 3000 values give 16000 bytes to compare.
        if ((roomCount + count) * sizeof(std::uint32_t) >= pagedFromBytes)
            return newValueBlockAfterRoom(roomCount, count, values);
    }
    // Without ::, the member's name would hide the free function.
    return ::newValueBlock(count, values);
}
