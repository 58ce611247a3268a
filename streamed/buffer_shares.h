// The memory the buffers of a streamed merge or split take, shared out
// among the inputs and among the outputs, each buffer within its bounds: so
// that up to 32 inputs keep 64 KiB each and thousands still fit in a few
// MiB, one output is written half a MiB at a time, with all of a merge's
// buffers within a MiB, and up to 64 outputs 128 KiB at a time.
#ifndef TESSAWELD_STREAMED_BUFFER_SHARES_H
#define TESSAWELD_STREAMED_BUFFER_SHARES_H

#include <algorithm>
#include <cstddef>

const std::size_t inputBufferBytes = std::size_t{2} << 20;
const std::size_t largestInputBuffer = std::size_t{64} << 10;
const std::size_t outputBufferBytes = std::size_t{512} << 10;
const std::size_t manyOutputsBufferBytes = std::size_t{8} << 20;
const std::size_t largestOutputBuffer = std::size_t{128} << 10;
const std::size_t smallestOutputBuffer = std::size_t{4} << 10;

// The share of total for each of count, within smallest and largest.
inline std::size_t shareOf(std::size_t total, std::size_t count, std::size_t smallest, std::size_t largest) {
    return std::min(largest, std::max(smallest, total / std::max<std::size_t>(count, 1)));
}

// The buffer each of count outputs is written through.
inline std::size_t outputShare(std::size_t count) {
    return std::max(outputBufferBytes / std::max<std::size_t>(count, 1),
                    shareOf(manyOutputsBufferBytes, count, smallestOutputBuffer, largestOutputBuffer));
}

#endif
