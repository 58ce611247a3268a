// The reader's and writer's failures as values: each reported once, with its
// kind, the file it names and the system's error, through the context's
// reporter alone; and the plug-in's reporter, which tells the host nothing of
// a file whose version field holds the failure marker and the texts of today
// for memory that runs out.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include <cerrno>

#include "smp/smp_context.h"
#include "smp/smp_failure.h"
#include "smp/smp_file.h"
#include "smp_bytes.h"
#include "support/fake_host.h"
#include "support/system_errors.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Kind = SMPFailureKind;

struct Reported {
    Kind kind;
    std::string path;
    int systemError = 0;
    bool operator==(const Reported& other) const {
        return kind == other.kind && path == other.path && systemError == other.systemError;
    }
};

void PrintTo(const Reported& reported, std::ostream* out) {
    *out << "{kind " << static_cast<int>(reported.kind) << ", " << reported.path << ", error "
         << reported.systemError << "}";
}

std::vector<Reported> reported;

void keepFailure(const SMPFailure& failure) {
    reported.push_back({failure.kind, failure.path ? failure.path : "(null)", failure.systemError});
}

// A context whose failures are kept in reported instead of going to the
// host; reported starts empty.
SMPContext keptFailures(const SMPFileCalls& calls = SMPFileCalls()) {
    reported.clear();
    return SMPContext(keepFailure, calls);
}

// Files laid out here, byte by byte (docs/smp-format.md): a header with an
// empty surface file name, and a version-3 map of type 1 whose opaque bytes
// are zero and whose texts are empty, without its value block.
Bytes header(unsigned char version0, unsigned char version1, unsigned char vertexCount, unsigned char mapCount0,
             unsigned char mapCount1) {
    return {version0, version1, vertexCount, 0, 0, 0, mapCount0, mapCount1, 0};
}
Bytes withMapWithoutValues(Bytes file) {
    const Bytes map = {1, 0, 0, 0};
    file.insert(file.end(), map.begin(), map.end());
    file.insert(file.end(), 40 - 4 + 1, 0);  // the rest of the record, and text2
    return file;
}

TEST(SMPFailures, EachFailedLoadIsReportedWithItsFileAndNothingElseIsSaid) {
    const struct {
        const char* what;
        Bytes file;  // none written when empty
        std::vector<Kind> kinds;
    } cases[] = {
        {"a path that names no file", {}, {Kind::cannotOpen, Kind::loadFailed}},
        {"a header cut short", {5, 0, 0}, {Kind::fileError, Kind::loadFailed}},
        {"a negative mapCount", header(5, 0, 0, 0xFF, 0xFF), {Kind::countOutOfBounds, Kind::loadFailed}},
        {"a value block past the end of the file", withMapWithoutValues(header(3, 0, 1, 1, 0)),
         {Kind::dataError, Kind::loadFailed}},
        {"a version field of FF FF, read in full", header(0xFF, 0xFF, 0, 0, 0), {Kind::versionIsMarker}},
        {"a version field of FF FF with a map", withMapWithoutValues(header(0xFF, 0xFF, 0, 1, 0)),
         {Kind::versionIsMarker}},
        {"a valid file", header(5, 0, 7, 0, 0), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        FakeHost host;
        const SMPContext context = keptFailures();
        const std::string path = dir.file("in.smp");
        if (!c.file.empty()) writeBytes(path, c.file);
        SMPFile record;
        EXPECT_EQ(printedBy([&] { record = loadSMP(path.c_str(), context); }), "");
        EXPECT_TRUE(host.calls.empty());
        std::vector<Reported> expected;
        for (Kind kind : c.kinds) expected.push_back({kind, path, kind == Kind::cannotOpen ? noSuchFile : 0});
        EXPECT_EQ(reported, expected);
        EXPECT_EQ(record.version == failedLoadVersion, !c.kinds.empty());
    }
}

TEST(SMPFailures, TheHostIsToldNothingOfAVersionFieldThatHoldsTheMarker) {
    TempDir dir;
    FakeHost host;
    const std::string path = dir.file("marked.smp");
    writeBytes(path, header(0xFF, 0xFF, 2, 0, 0));
    SMPFile record;
    EXPECT_EQ(printedBy([&] { record = loadSMP(path.c_str(), pluginContext()); }), "");
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(record.version, failedLoadVersion);
    EXPECT_EQ(record.vertexCount, 2);
}

bool targetThatMayNotBeWritten(const std::string& name, SaveTarget& target) {
    target.file = name;
    target.exists = true;
    target.writable = false;
    return true;
}

// The error the system gave for that.
int permissionDenied() { return EACCES; }

// A failed write names the file it was to write: the chosen name with ".smp".
TEST(SMPFailures, AFailedWriteIsReportedWithTheNameWrittenTo) {
    TempDir dir;
    FakeHost host;
    SMPFile record;
    record.version = 5;
    const std::string intoNoFolder = dir.file("none/out.dat");
    const std::string chosen = dir.file("out.dat");
    bool written = true;

    record.path = intoNoFolder.c_str();
    const SMPContext context = keptFailures();
    EXPECT_EQ(printedBy([&] { written = bool(writeSMPFile(record, context)); }), "");
    EXPECT_FALSE(written);
    EXPECT_EQ(reported, (std::vector<Reported>{{Kind::cannotWrite, dir.file("none/out.smp"), noSuchFolder}}));

    record.path = chosen.c_str();
    SMPFileCalls calls;
    calls.findTarget = targetThatMayNotBeWritten;
    calls.lastError = permissionDenied;
    written = bool(writeSMPFile(record, keptFailures(calls)));
    EXPECT_FALSE(written);
    EXPECT_EQ(reported, (std::vector<Reported>{{Kind::targetNotWritable, dir.file("out.smp"), EACCES}}));

    reported.clear();
    EXPECT_TRUE(writeSMPFile(record, context));
    EXPECT_EQ(reported, std::vector<Reported>{});
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.smp"});
}

}  // namespace
