// The plug-in object made by createPlugin and ended through the host's own
// call sites (hoststandin/plugin_calls.cpp, compiled for the MSVC ABI on
// Windows): deletion writes at most the finish line and frees the object's
// memory, whether or not initPlugin ever ran.
#include <gtest/gtest.h>

#include "host/host_functions.h"
#include "hoststandin/plugin_calls.h"
#include "plugin/tessaweld.h"
#include "support/allocation_faults.h"
#include "support/fake_host.h"

namespace {

using Pieces = std::vector<std::string>;

const std::string finishLine = "Tessaweld>  Plugin finished!\n";

// The log stream keeps its buffer's memory from one line to the next: a
// first deletion sets it up, so that only the object's memory is counted.
class PluginObject : public testing::Test {
protected:
    void SetUp() override {
        clearHostFunctions();
        standinDeletePlugin(createPlugin());
    }
};

TEST_F(PluginObject, DeleteWritesAtMostTheFinishLineAndFreesTheObject) {
    struct Case { const char* what; bool hostBound; Pieces logs; };
    const Case cases[] = {
        // Without initPlugin nothing is bound: the plug-in calls no host
        // operation at all, and the finish line is dropped.
        {"without initPlugin", false, {}},
        {"with the host bound", true, {finishLine}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeHost host;
        if (!c.hostBound) clearHostFunctions();
        allocationFaults::startCounting(0);
        void* plugin = createPlugin();
        ASSERT_NE(plugin, nullptr);
        EXPECT_EQ(allocationFaults::live(), 1u);
        standinDeletePlugin(plugin);
        allocationFaults::stopCounting();
        EXPECT_EQ(allocationFaults::live(), 0u) << "the object's memory is not freed";
        EXPECT_EQ(host.logs(), c.logs);
        if (!c.hostBound) {
            EXPECT_EQ(host.calls.size(), 0u);
        }
    }
}

#if GLZT_EXPLICIT_DELETING_DESTRUCTOR
// The spelled-out deleting destructor frees the memory only when bit 0 of its
// flags is set, as MSVC's does; either way it returns the object's address.
TEST_F(PluginObject, DestroyWithoutBitZeroEndsTheObjectButKeepsItsMemory) {
    FakeHost host;
    allocationFaults::startCounting(0);
    GLZTPluginInterface* plugin = createPlugin();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->destroy(0), plugin);
    EXPECT_EQ(host.logs(), Pieces{finishLine});
    EXPECT_EQ(allocationFaults::live(), 1u);
    ::operator delete(plugin);
    EXPECT_EQ(allocationFaults::live(), 0u);
    allocationFaults::stopCounting();
}
#endif

}  // namespace
