// The end-to-end merge table: pairs of inputs that the plug-in merges, laid
// out by the tests, with value words that tell the files and maps apart.
// The plug-in's end-to-end test runs them through the host stand-in, and
// the tool's test holds the tool's merge against the plug-in's on each.
#ifndef TESSAWELD_TESTS_MERGE_TABLE_H
#define TESSAWELD_TESTS_MERGE_TABLE_H

#include <string>
#include <vector>

#include "smp/smp_bytes.h"

// shape laid out by the test, with value words that tell its file (by
// fileNumber) and its maps apart; the first words of every block are ones
// whose bit patterns are no ordinary numbers.
SMPBytes numberedFile(const FileSpec& shape, unsigned fileNumber);

// The first and the second input of a merge.
inline SMPBytes firstFile(const FileSpec& shape) { return numberedFile(shape, 1); }
inline SMPBytes secondFile(const FileSpec& shape) { return numberedFile(shape, 2); }

// The base of the inputs here: the surface "s.srf".
const FileSpec onSurface = FileSpec().surfaceFileName("s.srf");

const std::vector<MapSpec> threeMaps = {MapSpec().type(1).text1("first").text2("t map"),
                                        MapSpec().type(3).text2("phase"), MapSpec().type(2).text1("x")};

struct MergePair {
    std::string what;
    SMPBytes first, second;
    bool sameFile;  // the first file given twice
};

// Every version, files without vertices or maps, the same file twice,
// value blocks of every size the plug-in's merge treats apart.
std::vector<MergePair> mergePairs();

#endif
