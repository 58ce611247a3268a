// The reading of SMP files that loadSMP, readSMPFile and SMPInput share
// (smp_read.cpp): a file's header and map records read whole or, for a
// streamed input, only where each map lies, and one map record read again
// from its bytes.
#ifndef TESSAWELD_SMP_SMP_READ_H
#define TESSAWELD_SMP_SMP_READ_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "smp/smp_context.h"
#include "smp/smp_file.h"
#include "smp/smp_stdio.h"

// Where a first pass leaves each map of a file of known size, in place of
// the map itself: its record's offset and its type; and whether every
// record lies in the file as appendSMPMapFields lays it out (no text longer
// than the longest kept), so that its bytes can be copied as they are.
struct MapPlaces {
    std::vector<std::int64_t>* records;
    std::vector<std::int32_t>* types;
    bool* asWritten;
};

// Opens path and reads it into record; the file stays open in file. With
// skipped set, value blocks are passed over rather than read, the offset of
// each noted in skipped; with keepStreams as well, those of a file of
// unknown size (a stream) are read all the same; with places too, of a
// file of known size only where each map lies is kept, in places, and
// record gets no maps. The failure, the file closed and the failure
// reported, when it cannot be read.
SMPResult openAndRead(const char* path, SMPFile& record, SMPFileHandle& file, const SMPContext& context,
                      std::vector<std::int64_t>* skipped = nullptr, bool keepStreams = false,
                      const MapPlaces* places = nullptr);

// Reads a map record, every field up to its value block, from the size
// bytes at bytes, in the layout of fields' version and vertex count. False,
// with failure's kind set (not reported), when they do not hold it.
bool readMapFields(const unsigned char* bytes, std::size_t size, const SMPFile& fields, SMPMap& map,
                   SMPFailure& failure);

#endif
