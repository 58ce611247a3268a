// The context of the reader and writer: one missing an entry cannot be
// made, and the plug-in's reporter tells memory that ran out with the texts
// the host has always been shown for a failed read or write.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "host/host_reporter.h"
#include "smp/smp_context.h"
#include "smp/smp_file.h"
#include "smp_bytes.h"
#include "support/fake_host.h"

namespace {

using Texts = std::vector<std::string>;

// Tests both ends of an SMPContext: its constructor, which throws when an entry is null, and the
// reporter it carries, which turns an SMPFailure into texts for the host. One test drives a whole
// load through an allocator that gives nothing. The last two do no file work and hand failures
// directly to smpFailureTexts, messageWithFile and reportToHost.
void ignore(const SMPFailure&) {}

TEST(SMPContext, OneWithoutAnEntryCannotBeMade) {
    EXPECT_NO_THROW(SMPContext{ignore});
    EXPECT_THROW(SMPContext{nullptr}, std::invalid_argument);
    // Each struct from here on starts with its defaults, which the first check accepts, and loses
    // one entry, so the throw can come from that entry alone.
    SMPFileCalls noRead;
    noRead.read = nullptr;
    EXPECT_THROW(SMPContext(ignore, noRead), std::invalid_argument);
    SMPFileCalls noError;
    noError.lastError = nullptr;
    EXPECT_THROW(SMPContext(ignore, noError), std::invalid_argument);
    ValueBlockCalls noRelease;
    noRelease.release = nullptr;
    EXPECT_THROW(SMPContext(ignore, SMPFileCalls(), noRelease), std::invalid_argument);
    // The throw comes while the context is made, before a load could reach the null entry.
    ValueBlockCalls noPages;
    noPages.unmapPages = nullptr;
    EXPECT_THROW(SMPContext(ignore, SMPFileCalls(), noPages), std::invalid_argument);
}

void* noMemory(void*, std::size_t) { return nullptr; }

TEST(SMPContext, ThePlugInTellsMemoryThatRanOutWhileReadingAsAFailedRead) {
    TempDir dir;
    FakeHost host;
    ValueBlockCalls exhausted;
    exhausted.allocate = noMemory;
    const SMPContext context(reportToHost, SMPFileCalls(), exhausted);
    // The file itself is whole, with three values for its one map, so the refused value block is
    // the sole reason to fail.
    const LoadedFile loaded(dir, layOut(FileSpec().version(5).vertexCount(3).mapTypes({1})).bytes, context);
    EXPECT_EQ(loaded.record.version, failedLoadVersion);
    EXPECT_EQ(loaded.printed, "Error while reading SMP file");
    EXPECT_EQ(host.logs(), Texts{"Reading of surface map did not succeed."});
    EXPECT_EQ(host.messages(), Texts{});
}

TEST(SMPContext, ThePlugInTellsEveryFailureOfAWriteAsAFailedSaveButATakenName) {
    const Texts failedSave = {"Error while writing SMP file",
                              "File could not be saved.\nPlease check the folder, its write permission and the "
                              "free disk space."};
    struct Case {
        SMPFailureKind kind;
        Texts texts;
    };
    const Case cases[] = {
        {SMPFailureKind::cannotWrite, failedSave},
        {SMPFailureKind::targetNotWritable, failedSave},
        {SMPFailureKind::outOfMemory, failedSave},
        {SMPFailureKind::targetExists,
         {"The merged SMP would be saved as out.smp, which exists already.\nPlease choose another name."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        Texts texts;
        // outOfMemory can come from reading too, with other texts, so the operation has to go
        // along with the kind.
        for (Message message : smpFailureTexts({c.kind, "out.smp", SMPOperation::writing}))
            texts.push_back(messageWithFile(message, "out.smp"));
        EXPECT_EQ(texts, c.texts);
    }
}

// The name goes where the text names a file, whatever it holds (a "{file}"
// of its own too); a text that names none is sent as it is.
TEST(SMPContext, ThePlugInsReporterNamesTheFileOfATakenName) {
    const char* const names[] = {"C:\\maps\\left.smp", "/tmp/{file}%s.smp", ""};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        FakeHost host;
        reportToHost({SMPFailureKind::targetExists, name, SMPOperation::writing});
        // With the empty name the text reads "saved as , which exists already."; the %s of the
        // second name comes through unchanged.
        EXPECT_EQ(host.messages(), Texts{"The merged SMP would be saved as " + std::string(name) +
                                         ", which exists already.\nPlease choose another name."});
        EXPECT_EQ(host.logs(), Texts{});
    }
    FakeHost host;
    // The text for this kind has no place for a name, so in.smp must not turn up in it.
    reportToHost({SMPFailureKind::cannotOpen, "in.smp", SMPOperation::reading});
    EXPECT_EQ(host.messages(), Texts{"File could not be accessed.\nPlease check if it is opened in other programs."});
}

}  // namespace
