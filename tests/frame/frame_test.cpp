// The plug-in frame called in-process: the version rule, the log stream's
// pieces and initPlugin's refusal when no host is in the process.
#include <gtest/gtest.h>

#include "host/host_functions.h"
#include "host/plugin_log.h"
#include "plugin/tessaweld.h"
#include "support/fake_host.h"

using Pieces = std::vector<std::string>;

TEST(VersionAtLeast, ComparesTriplesInOrder) {
    struct Case { int major, minor, third; bool accepted; };
    const Case cases[] = {
        {2, 8, 0, true},   {2, 8, 1, true},    {2, 10, 0, true}, {3, 0, 0, true},
        {3, 0, -5, true},  {2, 9, -1, true},   {2, 7, 99, false}, {1, 20, 0, false},
        {2, 8, -1, false}, {-3, 100, 100, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(versionAtLeast(c.major, c.minor, c.third, 2, 8, 0), c.accepted)
            << c.major << "." << c.minor << "." << c.third;
}

TEST(PluginLog, EachFlushIsOnePieceOfEverythingWrittenSince) {
    FakeHost host;
    pluginLog << "first" << " second";
    EXPECT_EQ(host.logs(), Pieces{}) << "nothing may reach the host before a flush";
    pluginLog.flush();
    pluginLog.flush();
    pluginLog << "\nbreaks\n\ninside\n";
    pluginLog.flush();
    EXPECT_EQ(host.logs(), (Pieces{"first second", "", "\nbreaks\n\ninside\n"}));
}

TEST(PluginLog, UnboundLogDropsTextAndStartsOverEmpty) {
    clearHostFunctions();
    pluginLog << "lost";
    pluginLog.flush();
    FakeHost host;
    pluginLog << "kept";
    pluginLog.flush();
    EXPECT_EQ(host.logs(), Pieces{"kept"});
}

TEST(InitPlugin, WithoutHostExecutableReturnsFalseAndCallsNothing) {
    // The test program is neither host executable, so nothing can be bound.
    clearHostFunctions();
    tessaweld plugin;
    EXPECT_FALSE(plugin.initPlugin());
    EXPECT_EQ(ztGetVersionOfGyroLumenZT, nullptr);
    EXPECT_EQ(ztLogText, nullptr);
}
