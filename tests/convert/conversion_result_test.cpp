// The conversions' failures as results that outlive the call: the file a
// failure names is the caller's own string, never one of an object the
// conversion made and freed (a save's output, the check of a GIFTI
// document), and what the sentence adds, a name made on the way included,
// is owned by the failure and its copies. Run under the sanitizers, a name
// that dangled would be read after it was freed.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "smp/smp_failure.h"
#include "support/fake_host.h"
#include "support/system_errors.h"

namespace {

void unexpectedReport(const SMPFailure&) {
    ADD_FAILURE() << "a conversion reported its failure instead of returning it";
}

SMPContext replacingNothing() {
    SaveOptions save;
    save.replaceExisting = false;
    return SMPContext(unexpectedReport, SMPFileCalls(), ValueBlockCalls(), save);
}

// A record of one map over three vertices, named by path.
SMPFile threeVertices(const std::string& path) {
    SMPFile record;
    record.version = 5;
    record.vertexCount = 3;
    record.mapCount = 1;
    record.path = path.c_str();
    record.maps.resize(1);
    record.maps[0].mapType = 1;
    record.maps[0].values = newValueBlock(3);
    for (std::uint32_t v = 0; v < 3; ++v) record.maps[0].values.get()[v] = v;
    return record;
}

std::vector<unsigned char> bytesOf(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

// One DataArray whose data are in an external file, missing.bin beside it.
const char externalGifti[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<GIFTI Version=\"1.0\" NumberOfDataArrays=\"1\">\n"
    "  <DataArray Intent=\"NIFTI_INTENT_NONE\" DataType=\"NIFTI_TYPE_FLOAT32\" ArrayIndexingOrder=\"RowMajorOrder\""
    " Dimensionality=\"1\" Dim0=\"3\" Encoding=\"ExternalFileBinary\" Endian=\"LittleEndian\""
    " ExternalFileName=\"missing.bin\" ExternalFileOffset=\"0\">\n"
    "    <Data></Data>\n"
    "  </DataArray>\n"
    "</GIFTI>\n";

TEST(ConversionResults, AFailureNamesTheCallersFileAndOwnsWhatItAdds) {
    const TempDir dir;
    const std::string gifti = dir.file("external.func.gii");
    writeBytes(gifti, bytesOf(externalGifti));
    const std::string taken = dir.file("taken");
    writeBytes(taken, bytesOf("kept"));
    const std::string inNoFolder = dir.file("no-folder/out.func.gii");
    const std::string input = dir.file("in.smp");
    const SMPFile record = threeVertices(input);
    const std::vector<std::string> outputs = {dir.file("first.smp"), taken};
    const SMPContext context = replacingNothing();

    const struct {
        const char* what;
        std::function<SMPResult()> run;
        const std::string* named;  // the caller's string the failure names
        SMPFailureKind kind;
        int systemError;
        std::string sentence;  // conversionMessage's, for notConverted
    } cases[] = {
        {"an external data file that is missing",
         [&] {
             std::vector<SMPFile> read;
             ImportNotes notes;
             return importForeign(gifti, ImportOptions(), 1, context, read, notes);
         },
         &gifti, SMPFailureKind::notConverted, 0,
         "is GIFTI whose data cannot be read: DataArray 1: its external data file missing.bin cannot be opened"},
        {"a GIFTI export onto a file that is there",
         [&] { return exportGifti(record, taken, GiftiExportOptions(), context); }, &taken,
         SMPFailureKind::targetExists, 0, ""},
        {"a GIFTI export into a folder that is not there",
         [&] { return exportGifti(record, inNoFolder, GiftiExportOptions(), context); }, &inNoFolder,
         SMPFailureKind::cannotWrite, noSuchFolder, ""},
        {"the second of two SMP outputs taken",
         [&] { return saveSMPFiles({&record, &record}, outputs, context); }, &outputs[1],
         SMPFailureKind::targetExists, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SMPResult kept;
        {
            const SMPResult result = c.run();
            kept = result;
        }
        ASSERT_FALSE(kept);
        EXPECT_FALSE(kept.reported());
        const SMPFailure& failure = kept.failure();
        EXPECT_EQ(failure.kind, c.kind);
        EXPECT_EQ(failure.path, c.named->c_str());
        EXPECT_EQ(failure.systemError, c.systemError);
        EXPECT_EQ(conversionMessage(failure.conversion), c.sentence);
    }
    // Nothing was written, and the file that was there stays.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"external.func.gii", "taken"}));
    EXPECT_EQ(readBytes(taken), bytesOf("kept"));
}

TEST(ConversionResults, ACutIntoTwoSurfaceModelsLeavesOneVertexOrMoreForEach) {
    const std::string input = "merged.smp";
    const SMPFile record = threeVertices(input);
    std::vector<CiftiSurface> surfaces;
    ASSERT_TRUE(cutSurfaces(record, 2, "CortexLeft", "CortexRight", surfaces));
    ASSERT_EQ(surfaces.size(), 2u);
    EXPECT_EQ(surfaces[0].record, &record);
    EXPECT_EQ(surfaces[1].record, &record);
    EXPECT_EQ((std::vector<std::int32_t>{surfaces[0].first, surfaces[0].count, surfaces[1].first, surfaces[1].count}),
              (std::vector<std::int32_t>{0, 2, 2, 1}));
    EXPECT_EQ(surfaces[0].structure + " " + surfaces[1].structure, "CortexLeft CortexRight");

    for (const std::int32_t first : {3, 4}) {
        SCOPED_TRACE(first);
        const SMPResult cut = cutSurfaces(record, first, "CortexLeft", "CortexRight", surfaces);
        ASSERT_FALSE(cut);
        const SMPFailure& failure = cut.failure();
        EXPECT_EQ(failure.kind, SMPFailureKind::notConverted);
        EXPECT_EQ(failure.path, record.path);
        EXPECT_EQ(failure.conversion.kind, ConversionFailureKind::cutLeavesNone);
        EXPECT_EQ(failure.conversion.count, 3);
        EXPECT_EQ(failure.conversion.other, first);
        EXPECT_TRUE(surfaces.empty());
    }
}

}  // namespace
