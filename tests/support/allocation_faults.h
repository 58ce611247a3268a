// Allocation failures on demand. A program that links the library
// tessaweld_allocation_faults has its global allocation functions replaced,
// and valueBlockCalls gives an allocator of SMP value blocks for its
// contexts that works alike: while counting is on, every allocation (value
// blocks, their resizes and their pages included) made outside the fake
// host is numbered from 1, the one whose number was chosen fails
// (std::bad_alloc, or null from the nothrow forms and the value block
// allocator), and every numbered allocation is remembered with its size
// until it is freed.
#ifndef TESSAWELD_TESTS_ALLOCATION_FAULTS_H
#define TESSAWELD_TESTS_ALLOCATION_FAULTS_H

#include <cstddef>

#include "smp/smp_values.h"

namespace allocationFaults {

// The value block allocator that counts and fails with the allocations.
ValueBlockCalls valueBlockCalls();

// Starts numbering from 1 again; allocation failAt fails (none when 0).
// Forgets the allocations remembered before.
void startCounting(long failAt);

// Stops numbering; frees are still matched against the remembered
// allocations.
void stopCounting();

// How many allocations were numbered since startCounting.
long counted();

// The size of the largest allocation numbered since startCounting.
std::size_t largestRequest();

// Whether the chosen allocation was reached and failed.
bool failed();

// The size asked for by the allocation that failed; 0 when none did.
std::size_t failedRequest();

// How many numbered allocations are not freed yet.
std::size_t live();

// The bytes of the numbered allocations not freed yet, and the most there
// were at any moment since startCounting. A resize counts as the old size
// freed and the new one allocated in one step.
std::size_t liveBytes();
std::size_t peakLiveBytes();

// Called at the moment the chosen allocation fails; may be null. It must
// not allocate.
extern void (*onFailure)();

}  // namespace allocationFaults

#endif
