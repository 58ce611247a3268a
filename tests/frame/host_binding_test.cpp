// loadHostFunctions against a module named GyroLumenZT.exe that carries the
// host stand-in's exports and is loaded into this process: which entries of
// the host function table it fills, and with what. (The stand-in programs
// themselves cannot show the table, which lives inside the plug-in library;
// a test program that links the table cannot also export its names.)
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "host/host_functions.h"
#include "platform/library.h"
#include "support/fake_host.h"

namespace {

struct Entry {
    const char* name;
    ExportedFunction bound;
};

std::vector<Entry> hostFunctionTable() {
    std::vector<Entry> entries;
#define GLZT_TABLE_ENTRY(name, type) entries.push_back({#name, reinterpret_cast<ExportedFunction>(name)});
    GLZT_HOST_FUNCTIONS(GLZT_TABLE_ENTRY)
#undef GLZT_TABLE_ENTRY
    return entries;
}

TEST(LoadHostFunctions, BindsEachNameTheHostExportsToThatExport) {
    struct Case { const char* module; const char* path; bool found, versionBound, othersBound; };
    const Case cases[] = {
        {"all 190 exports", TESSAWELD_HOST_EXPORTS_ALL, true, true, true},
        {"only ztGetVersionOfGyroLumenZT", TESSAWELD_HOST_EXPORTS_VERSION_ONLY, true, true, false},
        // The look-up stops at the missing version query.
        {"all but ztGetVersionOfGyroLumenZT", TESSAWELD_HOST_EXPORTS_NO_VERSION, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        clearHostFunctions();
        std::unique_ptr<Module, void (*)(Module*)> module(openLibrary(c.path), closeLibrary);
        ASSERT_NE(module, nullptr) << libraryError();
        EXPECT_EQ(loadHostFunctions(), c.found);
        std::set<ExportedFunction> distinct;
        for (const Entry& entry : hostFunctionTable()) {
            const bool isVersion = std::string(entry.name) == "ztGetVersionOfGyroLumenZT";
            const bool bound = isVersion ? c.versionBound : c.othersBound;
            ExportedFunction exported = findSymbol(module.get(), entry.name);
            if (bound) {
                ASSERT_NE(exported, nullptr) << entry.name << " is not exported";
                distinct.insert(exported);
            }
            EXPECT_EQ(entry.bound, bound ? exported : nullptr) << entry.name;
        }
        // Each name has its own function, so a mix-up of names would show.
        if (c.othersBound) {
            EXPECT_EQ(distinct.size(), hostFunctionTable().size());
        }
    }
    clearHostFunctions();
}

}  // namespace
