// The context the SMP reader, the writer and the value blocks run in: the
// file calls, the allocator of the value blocks, the reporter of failures,
// the options of the writer's saves and where a load puts its value blocks,
// made by the caller and passed to loadSMP, readSMPFile and writeSMPFile.
// The plug-in makes its own once (host/host_reporter.h); the tool, the tests
// and the fuzz target make theirs, the tool one for each of a command's
// inputs and outputs. Its entries do not change once it is made; what its
// calls keep (the tool's streams, an allocator's counts) is their own, so
// runs in contexts of their own, one after another or on several threads at
// once, do not meet.
#ifndef TESSAWELD_SMP_SMP_CONTEXT_H
#define TESSAWELD_SMP_SMP_CONTEXT_H

#include "smp/smp_failure.h"
#include "smp/smp_file.h"
#include "smp/smp_save.h"
#include "smp/smp_stdio.h"
#include "smp/smp_values.h"

// Called once for each failure, where the reader or writer gives up, after
// the file is closed and outside their guards: what a reporter throws
// reaches their caller.
using SMPReporter = void (*)(const SMPFailure& failure);

// Where a load puts its value blocks; by default each in a block of its
// own. A merge sets it for its second and third loads, so that it can join
// their blocks without copying them (smp/smp_values.h). Only a file of
// known size, whose blocks are read whole, is placed so.
struct ValuePlacement {
    // A record read in full, whose vertexCount values each block of this
    // load gets room for in front of it, in pages of its own, where room
    // and block together make pagedFromBytes or more.
    const SMPFile* roomFor = nullptr;
    // The record whose blocks' rooms take this load's blocks, map by map,
    // where a room holds exactly the block's values. A block placed in a
    // room shares the pages it lies in (ValuePages), so it stays valid
    // whichever of the two records goes first.
    const SMPFile* intoRoomsOf = nullptr;
    // Every block of this load laid out one after another in one mapping of
    // the file's size (ValueArena), for a load that keeps the file whole,
    // when the file has packedFrom bytes or more; not with the two above.
    bool packed = false;
    std::size_t packedFrom = packedFromBytes;
};

class SMPContext {
public:
    // Every entry has a value: the file calls and the allocator are the real
    // ones unless the caller replaced some. Throws std::invalid_argument
    // when an entry was set to null, so a context missing one cannot be made.
    explicit SMPContext(SMPReporter reporter, const SMPFileCalls& fileCalls = SMPFileCalls(),
                        const ValueBlockCalls& valueCalls = ValueBlockCalls(),
                        const SaveOptions& saveOptions = SaveOptions());

    // This context with its value blocks placed as placement says.
    SMPContext placing(const ValuePlacement& placement) const;

    // A new block for count values of the map at mapIndex of a load, from
    // the allocator and where the placement puts it. Throws std::bad_alloc
    // when the memory cannot be had.
    ValueBlock newValueBlock(std::size_t mapIndex, std::size_t count) const;

    const SMPReporter report;
    const SMPFileCalls files;
    const ValueBlockCalls values;
    const SaveOptions save;
    const ValuePlacement placement;

private:
    SMPContext(const SMPContext& base, const ValuePlacement& placement);
};

#endif
