// The real plug-in library, loaded and driven by the host stand-in in a child
// process, seen through the stand-in's transcript: what a host sees of the
// plug-in's lifecycle. Runs on Linux and, with the Windows builds, under Wine.
#include <gtest/gtest.h>

#include <map>

#include "support/run_host.h"
#include "version.h"

namespace {

using Calls = std::vector<HostEvent>;

const std::string pluginLibrary = TESSAWELD_PLUGIN_LIBRARY;
const std::string standin = TESSAWELD_HOST_STANDIN;

// Runs a stand-in build on the plug-in library. execute is left out unless
// asked for: these tests are about the frame around it.
HostRun runOnPlugin(const std::string& build, std::vector<std::string> options = {}) {
    options.insert(options.begin(), build);
    options.insert(options.end(), {"--execute", "0", pluginLibrary});
    return runHost(options);
}

HostEvent versionQuery(const char* major, const char* minor, const char* third) {
    return {"ztGetVersionOfGyroLumenZT", major, minor, third};
}

const HostEvent showLogTab = {"ztShowLogTab"};
const HostEvent startLine = {"ztLogText", "\nTessaweld>  Starting..."};
const HostEvent finishLine = {"ztLogText", "Tessaweld>  Plugin finished!\n"};
const HostEvent unloadPiece = {"ztLogText", ""};

TEST(HostStandin, InfoExportsGiveFixedTextsAtOneAddressEach) {
    const HostRun run = runOnPlugin(standin);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::map<std::string, std::string> expected = {
        {"getPluginName", "Tessaweld"},
        {"getPluginDescription",
         "Merges 2 SMP files, similar to the merge meshes. A merged SMP can be loaded on a merged mesh."},
        {"getAuthor", "<i>TK</i>"},
        {"getHelpFile", "HelpFolder/index.html"},
        {"getPluginVersion", tessaweldVersion},
        {"getGUIScript", ""},
    };
    // Each export is called right after loading and again after the plug-in
    // object was created, run and deleted: {address, text} each time.
    std::map<std::string, Calls> seen;
    for (const HostEvent& event : run.events)
        if (event[0] == "info") seen[event[1]].push_back({event.at(2), event.at(3)});
    for (const auto& [name, text] : expected) {
        SCOPED_TRACE(name);
        ASSERT_EQ(seen[name].size(), 2u);
        EXPECT_NE(seen[name][0][0], "null");
        EXPECT_NE(seen[name][0][0], "missing");
        EXPECT_EQ(seen[name][0], (HostEvent{seen[name][0][0], text}));
        EXPECT_EQ(seen[name][1], seen[name][0]) << "another address or text on the second call";
    }
}

TEST(HostStandin, VersionCheckAcceptsTwoEightZeroAndLaterOnly) {
    struct Case { const char* version; HostEvent query; bool accepted; };
    const Case cases[] = {
        {"2.8.0", versionQuery("2", "8", "0"), true},
        {"2.8.1", versionQuery("2", "8", "1"), true},
        {"2.10.0", versionQuery("2", "10", "0"), true},
        {"3.0.0", versionQuery("3", "0", "0"), true},
        {"2.7.99", versionQuery("2", "7", "99"), false},
        {"1.20.0", versionQuery("1", "20", "0"), false},
        {"2.8.-1", versionQuery("2", "8", "-1"), false},
    };
    const HostEvent refusal = {
        "ztMessageBox", "Can not execute this plugin - GyroLumenZT version 2.8 or higher required."};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const HostRun run = runOnPlugin(standin, {"--host-version", c.version});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.results("initPlugin"), std::vector<std::string>{c.accepted ? "true" : "false"});
        // Accepted: the log tab once, then the start line as one piece.
        // Refused: the message alone, no log tab, no log.
        EXPECT_EQ(run.calls("initPlugin"),
                  c.accepted ? (Calls{c.query, showLogTab, startLine}) : (Calls{c.query, refusal}));
    }
}

TEST(HostStandin, DeletionAndUnloadEachLogOnePiece) {
    const HostRun run = runOnPlugin(standin);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.calls("delete"), Calls{finishLine});
    // The log stream's buffer sends what is pending, nothing, when the
    // library goes.
    EXPECT_EQ(run.calls("unload"), Calls{unloadPiece});
    EXPECT_EQ(run.calls(), (Calls{versionQuery("2", "8", "0"), showLogTab, startLine, finishLine,
                                  unloadPiece}));
    // A person sees the pieces quoted, with their line breaks shown.
    EXPECT_NE(run.output.find("\"\\nTessaweld>  Starting...\""), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"Tessaweld>  Plugin finished!\\n\""), std::string::npos) << run.output;
}

TEST(HostStandin, PluginBindsOnlyAHostOfAKnownNameThatTellsItsVersion) {
    struct Case { const char* host; std::string build; const char* ready; Calls calls; };
    const Calls wholeRun = {versionQuery("2", "8", "0"), showLogTab, startLine, finishLine, unloadPiece};
    const Case cases[] = {
        {"GyroLumenZT.exe", standin, "true", wholeRun},
        {"GyroLumen.exe", TESSAWELD_HOST_STANDIN_GYROLUMEN, "true", wholeRun},
        // Not bound: no host call at all, also not from deletion or unload.
        {"OtherHost.exe", TESSAWELD_HOST_STANDIN_OTHER, "false", {}},
        {"GyroLumenZT.exe without ztGetVersionOfGyroLumenZT", TESSAWELD_HOST_STANDIN_NO_VERSION,
         "false", {}},
        // Bound, but without a log or log tab to call.
        {"GyroLumenZT.exe with only ztGetVersionOfGyroLumenZT", TESSAWELD_HOST_STANDIN_VERSION_ONLY,
         "true", {versionQuery("2", "8", "0")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const HostRun run = runOnPlugin(c.build);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.results("initPlugin"), std::vector<std::string>{c.ready});
        EXPECT_EQ(run.calls(), c.calls);
    }
}

// The stand-in's own contract, which the other end-to-end tests build on: the
// order of the steps, and an exit status that says whether they ran.
TEST(HostStandin, RunsTheLifecycleInOrderOrSaysWhyNot) {
    struct Case { const char* what; std::vector<std::string> args; int exitCode; std::vector<std::string> steps; };
    const std::string noCreatePlugin = TESSAWELD_HOST_EXPORTS_ALL;  // a library, but no plug-in
    const Case cases[] = {
        {"two executions", {standin, "--execute", "2", pluginLibrary}, 0,
         {"load ok", "createPlugin ok", "initPlugin true", "execute false", "execute false", "delete",
          "unload"}},
        {"refused host", {standin, "--host-version", "2.7.0", pluginLibrary}, 0,
         {"load ok", "createPlugin ok", "initPlugin false", "delete", "unload"}},
        {"library without createPlugin", {standin, noCreatePlugin}, 1,
         {"load ok", "createPlugin missing", "unload"}},
        {"no such library", {standin, pluginLibrary + ".missing"}, 1, {"load failed"}},
        {"no library named", {standin}, 2, {}},
        {"version without its third number", {standin, "--host-version", "2.8", pluginLibrary}, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HostRun run = runHost(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        std::vector<std::string> steps;
        for (const HostEvent& event : run.events)
            if (event[0] == "end") steps.push_back(event[1] + (event.size() > 2 ? " " + event[2] : ""));
        EXPECT_EQ(steps, c.steps);
    }
}

// What the stand-in prints for a person shows every control character of a
// text as an escape, so that an answer with an arrow key's escape sequence
// or a tab in it cannot garble the line that shows it.
TEST(HostStandin, PrintsControlCharactersEscaped) {
    const HostRun run = runHost({standin, "--choose", "left\x1b[D\tx\x7f.smp", "--cancel",
                                 "--cancel", pluginLibrary});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("-> \"left\\x1b[D\\tx\\x7f.smp\""), std::string::npos) << run.output;
    for (const char control : {'\x1b', '\t', '\x7f'})
        EXPECT_EQ(run.output.find(control), std::string::npos) << run.output;
}

}  // namespace
