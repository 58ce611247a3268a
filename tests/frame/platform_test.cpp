// The platform layer's module and process calls, on a module that carries
// the host stand-in's exports (named GyroLumenZT.exe) and on a program that
// is not there.
#include <gtest/gtest.h>

#include "platform/library.h"
#include "platform/process.h"
#include "support/fake_host.h"

namespace {

const char* const exportsModule = TESSAWELD_HOST_EXPORTS_ALL;

TEST(PlatformLibrary, FindsALoadedModuleByNameWithoutKeepingItLoaded) {
    ASSERT_EQ(findLoadedModule("GyroLumenZT.exe"), nullptr);
    Module* module = openLibrary(exportsModule);
    ASSERT_NE(module, nullptr) << libraryError();
    // By its file name, in any ASCII case, as the module that was loaded.
    EXPECT_EQ(findLoadedModule("GyroLumenZT.exe"), module);
    EXPECT_EQ(findLoadedModule("gyrolumenzt.EXE"), module);
    EXPECT_NE(findSymbol(findLoadedModule("GyroLumenZT.exe"), "ztLogText"), nullptr);
    closeLibrary(module);
    // Finding it took no reference: the one close unloaded it.
    EXPECT_EQ(findLoadedModule("GyroLumenZT.exe"), nullptr);
}

TEST(PlatformLibrary, AFailureIsExplainedUntilTheNextOne) {
    TempDir dir;
    const std::string missing = dir.file("missing.dll");
    EXPECT_EQ(openLibrary(missing.c_str()), nullptr);
    const std::string notLoaded = libraryError();
    EXPECT_NE(notLoaded, "");

    // Calls that succeed leave the text as it was.
    Module* module = openLibrary(exportsModule);
    ASSERT_NE(module, nullptr) << libraryError();
    EXPECT_NE(findSymbol(module, "ztLogText"), nullptr);
    EXPECT_EQ(libraryError(), notLoaded);

    // Only what the module itself defines is found, not a function of the C
    // library it calls; the failure replaces the text.
    EXPECT_EQ(findSymbol(module, "malloc"), nullptr);
    EXPECT_NE(libraryError(), notLoaded);
    EXPECT_NE(libraryError(), "");
    EXPECT_EQ(findLoadedModule("NoSuchHost.exe"), nullptr);
    EXPECT_NE(libraryError(), "");
    closeLibrary(module);
}

TEST(PlatformProcess, AProgramThatCannotStartIsNamed) {
    TempDir dir;
    const std::string program = dir.file("missing.exe");
    int status = 12345;
    EXPECT_FALSE(runProcess({program, "--help"}, dir.file("output.txt"), "", status));
    EXPECT_EQ(status, 12345);
    EXPECT_NE(processError().find("cannot start " + program), std::string::npos) << processError();
}

}  // namespace
