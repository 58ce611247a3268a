// SMP files laid out byte by byte for the tests, from the tests' own
// statement of the layout in docs/smp-format.md, so the reader and writer are
// checked against bytes they had no part in making.
//
// A file is described by a FileSpec and laid out by layOut:
//
//     layOut(FileSpec().version(4).vertexCount(7).maps({MapSpec().type(3).text2("phase")}))
//
// Every opaque byte of a map is fillByte(map index, field number), so each
// field can be told from its neighbours; every value byte is valueByte(map
// index, byte number).
#ifndef TESSAWELD_TESTS_SMP_BYTES_H
#define TESSAWELD_TESTS_SMP_BYTES_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host/host_reporter.h"
#include "smp/smp_context.h"
#include "smp/smp_file.h"
#include "support/fake_host.h"

// A copy of a description with one member changed: the setters of the
// file and map descriptions below.
template <class Description, class Member, class Value>
Description changed(const Description& description, Member Description::*member, Value value) {
    Description copy = description;
    copy.*member = std::move(value);
    return copy;
}

// One map of a FileSpec, by default of type 1 with empty texts. Each setter
// gives a copy with that one thing changed; the getters of the same names
// read it back.
class MapSpec {
public:
    [[nodiscard]] MapSpec type(std::int32_t type) const { return changed(*this, &MapSpec::type_, type); }
    // Written in layout 5 only.
    [[nodiscard]] MapSpec text1(std::string text) const { return changed(*this, &MapSpec::text1_, std::move(text)); }
    [[nodiscard]] MapSpec text2(std::string text) const { return changed(*this, &MapSpec::text2_, std::move(text)); }
    // The values laid out for this map whatever the file's vertexCount says:
    // fewer make a value block that the file ends inside.
    [[nodiscard]] MapSpec valueCount(std::size_t count) const {
        return changed(*this, &MapSpec::valueCount_, std::optional<std::size_t>(count));
    }

    std::int32_t type() const { return type_; }
    const std::string& text1() const { return text1_; }
    const std::string& text2() const { return text2_; }
    // The values laid out in a file of vertexCount vertices: the map's own
    // valueCount, or else vertexCount, none when it is negative.
    std::size_t valuesFor(std::int32_t vertexCount) const;

private:
    std::int32_t type_ = 1;
    std::string text1_;
    std::string text2_;
    std::optional<std::size_t> valueCount_;
};

// A whole file: the header, then its maps. By default version 5, no
// vertices, an empty surfaceFileName and no maps; the header's mapCount is
// the number of maps, and the map record is the layout of the version.
// Each setter gives a copy with that one thing changed, so one description can
// be the base of others: original.vertexCount(9).
class FileSpec {
public:
    [[nodiscard]] FileSpec version(std::int16_t version) const {
        return changed(*this, &FileSpec::version_, version);
    }
    // The map record to lay out (3, 4 or 5), where a test states which one
    // the version must get.
    [[nodiscard]] FileSpec layout(int layout) const {
        return changed(*this, &FileSpec::layout_, std::optional<int>(layout));
    }
    [[nodiscard]] FileSpec vertexCount(std::int32_t count) const {
        return changed(*this, &FileSpec::vertexCount_, count);
    }
    // The header's mapCount, whatever the number of maps laid out.
    [[nodiscard]] FileSpec mapCount(long count) const {
        return changed(*this, &FileSpec::mapCount_, std::optional<long>(count));
    }
    [[nodiscard]] FileSpec surfaceFileName(std::string name) const {
        return changed(*this, &FileSpec::surfaceFileName_, std::move(name));
    }
    [[nodiscard]] FileSpec maps(std::vector<MapSpec> maps) const {
        return changed(*this, &FileSpec::maps_, std::move(maps));
    }
    // Maps of these types, with empty texts.
    [[nodiscard]] FileSpec mapTypes(const std::vector<std::int32_t>& types) const;

    std::int16_t version() const { return version_; }
    // Layout 5 for versions 5 and above, 4 for version 4, 3 for every other
    // version (docs/smp-format.md, "Layouts 3, 4 and 5"), unless set.
    int layout() const;
    std::int32_t vertexCount() const { return vertexCount_; }
    long mapCount() const { return mapCount_ ? *mapCount_ : static_cast<long>(maps_.size()); }
    const std::string& surfaceFileName() const { return surfaceFileName_; }
    const std::vector<MapSpec>& maps() const { return maps_; }

private:
    std::int16_t version_ = 5;
    std::optional<int> layout_;
    std::int32_t vertexCount_ = 0;
    std::optional<long> mapCount_;
    std::string surfaceFileName_;
    std::vector<MapSpec> maps_;
};

// One field of the map record between mapType and the value block: its
// field number in docs/smp-format.md, its width (0 for a text), the smallest
// layout that has it (3, 4 or 5) and whether only type-3 maps have it.
struct MapField {
    int number;
    std::size_t width;
    int fromLayout;
    bool typeThreeOnly;
};
extern const std::vector<MapField> mapFields;
const int text1Field = 17;
const int text2Field = 19;

unsigned char fillByte(std::size_t mapIndex, int fieldNumber);
unsigned char valueByte(std::size_t mapIndex, std::size_t byteNumber);

// A file laid out from its shape.
class SMPBytes {
public:
    // Bytes added at the end, as they are.
    SMPBytes& fill(std::size_t count, unsigned char byte);

    FileSpec shape;
    std::vector<unsigned char> bytes;
    // [begin, end) of each value block, in file order.
    std::vector<std::pair<std::size_t, std::size_t>> valueBlocks;

private:
    friend SMPBytes layOut(const FileSpec& shape);
    // version, vertexCount and mapCount are written as 2, 4 and 2 bytes
    // little-endian, whatever their value (0xFFFF gives the bytes FF FF).
    void header(long version, long long vertexCount, long mapCount, const std::string& surfaceFileName);
    // One map record in the layout with valueCount values.
    void map(int layout, std::size_t mapIndex, const MapSpec& shape, std::size_t valueCount);
    void text(const std::string& text);
    void integer(unsigned long long value, std::size_t width);
};

// The header, then every map with its values.
SMPBytes layOut(const FileSpec& shape);

// What merging first with second must write, laid out by the tests as any
// file here: first's header and maps with the vertexCount of both, each
// map's value block holding first's values of that map and then second's.
// Both files hold the same number of maps, each with its full value block.
SMPBytes expectedMerge(const SMPBytes& first, const SMPBytes& second);

// Checks every field of a record read from layOut(shape): present fields hold
// their bytes, absent ones are empty.
void expectRecord(const SMPFile& record, const FileSpec& shape, const SMPBytes& file);

// bytes written to a file in dir and loaded with loadSMP in context (the
// plug-in's by default): the path the record refers to, the record, and what
// loading printed on standard output.
struct LoadedFile {
    LoadedFile(const TempDir& dir, const std::vector<unsigned char>& bytes,
               const SMPContext& context = pluginContext());
    std::string path;
    SMPFile record;
    std::string printed;
};

// The plug-in's context with some file calls replaced.
inline SMPContext pluginContextWith(const SMPFileCalls& calls) {
    return SMPContext(reportToHost, calls);
}

// What action printed on standard output while it ran.
template <class Action>
std::string printedBy(Action&& action) {
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

#endif
