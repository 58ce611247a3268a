// What looks wrong but is no failure, said in one line on standard error
// with the exit status unchanged, and silenced by -q: a split like
// templates in another order than the merge's, a text longer than SMP
// keeps, an import's template of another vertex count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "smp/smp_bytes.h"
#include "support/fake_host.h"
#include "tool/tool_run.h"

namespace {

// Runs merge, split, export and import on inputs that are odd but usable, and checks the exact
// text on standard error while the exit status stays 0. The specs below are laid out as files in a
// temporary folder, two merges are made from them, and a table then pairs command lines with the
// note expected. Each command line runs once without -q, where the note must match to the letter,
// and once with it, where nothing may be said.
const std::string longSurface(300, 's');
// One character over the 255 kept, so the limit is tested at its edge; longSurface is well past
// it.
const std::string longName(256, 'n');

// The base of the other specs, so it must stay defined above them: they are built from its value
// when the program starts. It is const, and each setter called on it yields a changed spec while
// left keeps its 3 vertices and "lh.srf".
const FileSpec left =
    FileSpec().version(5).vertexCount(3).surfaceFileName("lh.srf").maps({MapSpec().type(1).text2("t")});
// Keeps left's version and map, so the two merge; 3 + 2 vertices make a merge of 5.
const FileSpec right = left.vertexCount(2).surfaceFileName("rh.srf");
// Two texts too long, each said as cut.
const FileSpec tooLong = left.surfaceFileName(longSurface).maps({MapSpec().type(1).text2(longName)});

// A GIFTI file of three values whose array has this name, laid out here.
std::string giftiNamed(const std::string& name) {
    // The name goes into the XML as it is, so it must hold no character such as '<' or '&'. Dim0
    // has to agree with the three numbers in Data, and three is also left's vertex count, which
    // lets lh.smp serve as a template without a note.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<GIFTI Version=\"1.0\" NumberOfDataArrays=\"1\">\n"
           "<DataArray Intent=\"NIFTI_INTENT_NONE\" DataType=\"NIFTI_TYPE_FLOAT32\" "
           "ArrayIndexingOrder=\"RowMajorOrder\" Dimensionality=\"1\" Dim0=\"3\" Encoding=\"ASCII\" "
           "Endian=\"LittleEndian\" ExternalFileName=\"\" ExternalFileOffset=\"\">\n"
           "<MetaData><MD><Name>Name</Name><Value>" + name + "</Value></MD></MetaData>\n"
           "<Data>1 2 3</Data>\n</DataArray>\n</GIFTI>\n";
}

TEST(ToolNotes, SayWhatLooksWrongOnceWithTheExitStatusUnchanged) {
    TempDir dir;
    const auto file = [&](const char* name) { return dir.file(name); };
    writeBytes(file("lh.smp"), layOut(left).bytes);
    writeBytes(file("rh.smp"), layOut(right).bytes);
    writeBytes(file("long.smp"), layOut(tooLong).bytes);
    writeBytes(file("other.smp"), layOut(left.vertexCount(4000)).bytes);
    // A short name, so that the imports of this file can only give notes about their template.
    const std::string gifti = giftiNamed("g");
    writeBytes(file("in.func.gii"), Bytes(gifti.begin(), gifti.end()));
    const std::string named = giftiNamed(std::string(300, 'g'));
    writeBytes(file("named.func.gii"), Bytes(named.begin(), named.end()));
    ASSERT_EQ(runTool({"merge", file("lh.smp"), file("rh.smp"), "-o", file("both.smp"), "-q"}).exitCode, 0);
    // The surface name is set to one that neither template has, which tells a merge of other files
    // apart from templates given in the wrong order.
    ASSERT_EQ(runTool({"merge", file("lh.smp"), file("rh.smp"), "-o", file("named.smp"), "--surface", "x.srf", "-q"})
                  .exitCode,
              0);
    // The count is per file: tooLong has its surface name and its map's text over the limit. The
    // GIFTI case below has one such text, and its note is worded without a number.
    const std::string cut = ": has 2 texts longer than the 255 characters an SMP file keeps, cut to that length\n";
    const struct {
        const char* what;
        Lines args;
        // Empty where no note may appear. The swapped templates still add up to the merge's 5
        // vertices, as 2 + 3, so the split succeeds and the note is the one sign of the wrong
        // order.
        std::string error;  // without -q
    } cases[] = {
        {"split like the templates in the merge's order", {"split", file("both.smp"), "--like", file("lh.smp"),
         file("rh.smp"), "-o", file("p1.smp"), "-o", file("p2.smp")}, ""},
        {"split like the templates swapped", {"split", file("both.smp"), "--like", file("rh.smp"), file("lh.smp"),
         "-o", file("p1.smp"), "-o", file("p2.smp")},
         "tessaweld: " + file("both.smp") + ": has the surface name of " + file("lh.smp") +
             " (\"lh.srf\"), not that of the first template, " + file("rh.smp") +
             " (\"rh.srf\"): are the templates in the order of the merge?\n"},
        {"split like templates of neither name", {"split", file("named.smp"), "--like", file("lh.smp"),
         file("rh.smp"), "-o", file("p1.smp"), "-o", file("p2.smp")},
         "tessaweld: " + file("named.smp") + ": has the surface name \"x.srf\", not that of the first template, " +
             file("lh.smp") + " (\"lh.srf\"): is it the merge of these templates?\n"},
        {"a merge of a file with long texts, given twice", {"merge", file("long.smp"), file("rh.smp"),
         file("long.smp"), "-o", file("m.smp")}, "tessaweld: " + file("long.smp") + cut},
        {"a split like a template with long texts", {"split", file("both.smp"), "--like", file("long.smp"),
         file("rh.smp"), "-o", file("p1.smp"), "-o", file("p2.smp")},
         "tessaweld: " + file("both.smp") + ": has the surface name \"lh.srf\", not that of the first template, " +
             file("long.smp") + " (\"" + longSurface.substr(0, 255) +
             "\"): is it the merge of these templates?\n" + "tessaweld: " + file("long.smp") + cut},
        {"an export of a file with long texts", {"export", file("long.smp"), "-o", file("long.func.gii"),
         "--structure", "CortexLeft"}, "tessaweld: " + file("long.smp") + cut},
        {"an import of a GIFTI array with a long name", {"import", file("named.func.gii"), "-o", file("i.smp")},
         "tessaweld: " + file("named.func.gii") +
             ": has a text longer than the 255 characters an SMP file keeps, cut to that length\n"},
        {"an import like a template of its vertex count", {"import", file("in.func.gii"), "-o", file("i.smp"),
         "--like", file("lh.smp")}, ""},
        {"an import like a template of another vertex count", {"import", file("in.func.gii"), "-o", file("i.smp"),
         "--like", file("other.smp")},
         "tessaweld: " + file("other.smp") + ": the template has 4000 vertices, " + file("in.func.gii") +
             " 3: its fields are taken all the same, with the vertex count of " + file("in.func.gii") + "\n"},
        {"an import like a template with long texts", {"import", file("in.func.gii"), "-o", file("i.smp"),
         "--like", file("long.smp")}, "tessaweld: " + file("long.smp") + cut},
    };
    for (const auto& c : cases) {
        for (bool quiet : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (quiet ? ", -q" : ""));
            Lines args = c.args;
            // Needed because the cases share output names, and each case writes its own outputs a
            // second time in the quiet round; without it a later run would be refused and exit
            // with 1.
            args.push_back("-f");
            if (quiet) args.push_back("-q");
            const ToolRun run = runTool(args);
            EXPECT_EQ(run.exitCode, 0) << run.error;
            // Compares the whole of standard error, so a note said twice fails too, as for
            // long.smp given twice to one merge.
            EXPECT_EQ(run.error, quiet ? "" : c.error);
        }
    }
}

}  // namespace
