// tessaweld._tessaweld: the engine's SMP reading, saving, merge and split for
// Python, with the values as numpy arrays over the loaded blocks. The
// package's __init__.py gives it its public face and its exception classes.
//
// The engine reports a failure to the reporter of its context; the module's
// reporter throws it as a Failure, which leaves the engine call (whose
// resources are freed on the way), and becomes a Python exception once the
// interpreter's lock is held again. Every engine call runs without that
// lock, so other threads run meanwhile.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "merge/merge_refusals.h"
#include "merge/merge_rules.h"
#include "smp/smp_context.h"
#include "smp/smp_file.h"
#include "smp/smp_layout.h"
#include "smp/smp_notes.h"
#include "smp/smp_statistics.h"
#include "smp/smp_stream.h"
#include "streamed/streamed_merge.h"
#include "version.h"

#ifdef TESSAWELD_CONVERSIONS
#include "convert/conversion.h"
#include "convert/structures.h"
#endif
#ifdef TESSAWELD_VIEW
#include "convert/surface_mesh.h"
#include "view/view_page.h"
#endif

namespace py = pybind11;

namespace {

// A failure the engine reported, with copies of what it borrowed.
struct Failure {
    SMPFailureKind kind;
    std::string path;
    int systemError;
};

void throwFailure(const SMPFailure& failure) {
    // A failed load is reported after its cause, which was thrown already.
    throw Failure{failure.kind, failure.path ? failure.path : "", failure.systemError};
}

// A failure that a result carries and that was not reported, so not thrown
// yet (an output that could not be begun, written or moved).
void check(const SMPResult& result) {
    if (!result) throwFailure(result.failure());
}

// The context of one call: the system's files (regular files only as
// inputs, so that nothing waits on a FIFO), the platform's allocator, and
// with force a file at an output's name replaced.
SMPContext callContext(bool force = false) {
    SaveOptions save;
    save.replaceExisting = force;
    return SMPContext(throwFailure, SMPFileCalls(), ValueBlockCalls(), save);
}

// The context of an import: as a call's, but its input is opened whatever
// it is, so that a pipe or a FIFO is read as it comes (the import reads
// its input once, front to back, and never seeks in it).
SMPContext importContext() {
    SMPFileCalls files;
    files.open = openFile;
    return SMPContext(throwFailure, files, ValueBlockCalls(), SaveOptions());
}

// numpy, which only the maps' arrays need (what names the call): without it
// the module's other calls work all the same, as in a plain virtual
// environment.
py::module_ numpyFor(const std::string& what) {
    try {
        return py::module_::import("numpy");
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_ImportError)) throw;
        throw py::import_error(what + " needs numpy, which this Python does not have: install it "
                               "(pip install numpy), or make the virtual environment with --system-site-packages "
                               "to use Debian's python3-numpy");
    }
}

py::object package(const char* name) {
    return py::module_::import("tessaweld").attr(name);
}

py::object fileName(const std::string& path) {
    return py::module_::import("os").attr("fsdecode")(py::bytes(path));
}

// A TextWarning for each file, once however often given, whose reading
// cut texts (counts, by file); stacklevel as warnings.warn takes it, 1 for
// the caller of the compiled function.
void warnCutTexts(const std::vector<std::pair<std::string, std::size_t>>& counts, int stacklevel) {
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const std::string note = cutTextsNote(counts[i].second);
        bool said = false;
        for (std::size_t j = 0; j < i; ++j) said = said || counts[j].first == counts[i].first;
        if (note.empty() || said) continue;
        const std::string message = py::str(fileName(counts[i].first)).cast<std::string>() + ": " + note;
        if (PyErr_WarnEx(package("TextWarning").ptr(), message.c_str(), stacklevel) != 0)
            throw py::error_already_set();
    }
}

// Raises failure as the Python exception it is: a system's error as an
// OSError of that errno (FileNotFoundError and so on), a file that is no
// readable SMP file as FormatError, memory as MemoryError.
[[noreturn]] void raise(const Failure& failure) {
    const py::object name = fileName(failure.path);
    py::object error;
    if (failure.kind == SMPFailureKind::outOfMemory) {
        PyErr_NoMemory();
        throw py::error_already_set();
    } else if (failure.kind == SMPFailureKind::targetExists) {
        error = py::module_::import("builtins").attr("FileExistsError")(
            EEXIST, py::str(name) + py::str(" exists already; use force=True to replace it"), name);
    } else if (failure.systemError != 0) {
        const py::object text = py::module_::import("os").attr("strerror")(failure.systemError);
        error = py::module_::import("builtins").attr("OSError")(failure.systemError, text, name);
    } else if (failure.kind == SMPFailureKind::cannotWrite || failure.kind == SMPFailureKind::targetNotWritable) {
        // No call failed: a file short of its bytes, or a name that is no
        // regular file.
        error = py::module_::import("builtins").attr("OSError")(
            failure.kind == SMPFailureKind::cannotWrite ? EIO : EPERM, failureDescription(failure.kind), name);
    } else {
        error = package("FormatError")(failureDescription(failure.kind), name);
    }
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
}

// Runs call without the interpreter's lock; a failure it reports is
// raised with the lock held.
template <class Call>
auto unlocked(Call call) -> decltype(call()) {
    try {
        py::gil_scoped_release release;
        return call();
    } catch (const Failure& failure) {
        raise(failure);
    }
}

// A path argument as the system's bytes (str, bytes or os.PathLike); a
// zero byte, which no system name holds, is refused as open() refuses it.
std::string pathBytes(const py::object& path) {
    std::string bytes = py::module_::import("os").attr("fsencode")(path).cast<std::string>();
    if (bytes.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
    return bytes;
}

// Whether value is one path rather than a list of them.
bool isOnePath(const py::handle& value) {
    return py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) ||
           py::isinstance(value, py::module_::import("os").attr("PathLike"));
}

std::string typeName(const py::handle& value) {
    return py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>();
}

// An integer argument (an int or anything with __index__, not a bool);
// what names it in the sentence of a TypeError.
long long integerOf(const py::handle& value, const std::string& what) {
    if (!PyBool_Check(value.ptr()) && PyIndex_Check(value.ptr())) {
        const py::object number = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
        if (!number) throw py::error_already_set();
        long long result = PyLong_AsLongLong(number.ptr());
        if (result == -1 && PyErr_Occurred()) {
            PyErr_Clear();
            throw py::value_error(what + " is out of range: " + py::str(number).cast<std::string>());
        }
        return result;
    }
    throw py::type_error(what + " takes an integer, not " + typeName(value));
}

// Texts are 8-bit characters, one per byte: Latin-1 is the identity.
py::str text(const std::string& bytes) {
    return py::reinterpret_steal<py::str>(PyUnicode_DecodeLatin1(bytes.data(), bytes.size(), nullptr));
}

std::string textBytes(const py::str& value, const char* what) {
    PyObject* bytes = PyUnicode_AsLatin1String(value.ptr());
    if (!bytes) throw py::error_already_set();
    std::string result = py::reinterpret_steal<py::bytes>(bytes);
    if (result.size() > maxTextLength)
        throw py::value_error(std::string(what) + " has " + std::to_string(result.size()) + " characters, more than the " +
                              std::to_string(maxTextLength) + " an SMP file holds");
    if (result.find('\0') != std::string::npos) throw py::value_error(std::string(what) + " holds a zero character");
    return result;
}

// A loaded or made file, shared by its Python object, its maps and every
// array over its values, so that the blocks live as long as any of them.
struct File {
    SMPFile record;
    std::string path;  // loaded from; empty for a file made by new
};
using FilePointer = std::shared_ptr<File>;

struct Map {
    FilePointer file;
    std::size_t index;
    SMPMap& get() const { return file->record.maps.at(index); }
};

// The opaque fields of a map by name, in file order.
struct OpaqueField {
    const char* name;
    unsigned char* (*in)(SMPMap& map);
    std::size_t size;
};
#define TESSAWELD_FIELD(member, field) \
    {#field, [](SMPMap& map) { return reinterpret_cast<unsigned char*>(&map.member); }, sizeof(SMPMap::member)}
const OpaqueField opaqueFields[] = {
    TESSAWELD_FIELD(typeThreeWords, type_three_words), TESSAWELD_FIELD(word1, word1),
    TESSAWELD_FIELD(byte1, byte1), TESSAWELD_FIELD(word2, word2), TESSAWELD_FIELD(word3, word3),
    TESSAWELD_FIELD(word4, word4), TESSAWELD_FIELD(word5, word5), TESSAWELD_FIELD(word6, word6),
    TESSAWELD_FIELD(word7, word7), TESSAWELD_FIELD(word8, word8), TESSAWELD_FIELD(triple1, triple1),
    TESSAWELD_FIELD(triple2, triple2), TESSAWELD_FIELD(triple3, triple3), TESSAWELD_FIELD(triple4, triple4),
    TESSAWELD_FIELD(byte2, byte2), TESSAWELD_FIELD(word9, word9),
};
#undef TESSAWELD_FIELD

// The values of map as an array of T over its block, without a copy.
template <class T>
py::array valuesOf(const Map& map) {
    numpyFor(std::is_same<T, float>::value ? "SMPMap.values" : "SMPMap.raw");
    const std::size_t count = static_cast<std::size_t>(map.file->record.vertexCount);
    return py::array_t<T>({count}, {sizeof(T)}, reinterpret_cast<T*>(map.get().values.get()), py::cast(map.file));
}

#ifdef TESSAWELD_CONVERSIONS
// How the module's sentences name what imports a GIFTI and a CIFTI-2 file.
const ImportNames pythonImports = {"tessaweld.import_gifti()", "tessaweld.import_cifti()"};
#endif

FilePointer load(const py::object& path) {
    auto file = std::make_shared<File>();
    file->path = pathBytes(path);
#ifdef TESSAWELD_CONVERSIONS
    // A GIFTI or NIfTI file is told as what it is, not as a broken SMP file.
    const std::string foreign = foreignFileKind(file->path, pythonImports);
    if (!foreign.empty()) {
        const py::object error = package("FormatError")(foreign, fileName(file->path));
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
        throw py::error_already_set();
    }
#endif
    // The file is kept whole, as long as any of its arrays: its blocks lie
    // in one mapping, which large pages back in a few faults.
    ValuePlacement packed;
    packed.packed = true;
    unlocked([&] {
        SMPFile record = loadSMP(file->path.c_str(), callContext().placing(packed));
        file->record = std::move(record);
    });
    file->record.path = nullptr;
    warnCutTexts({{file->path, file->record.cutTexts}}, 1);
    return file;
}

// The record of a file for a save or a conversion, its map count that of
// its maps: the maps are made with the file, so the count, once right,
// stays so.
const SMPFile& recordOf(const FilePointer& file) {
    SMPFile& record = file->record;
    record.mapCount = static_cast<std::int16_t>(record.maps.size());
    return record;
}

py::str save(const FilePointer& file, const py::object& path, bool force) {
    const std::string name = pathBytes(path);
    const SMPFile& record = recordOf(file);
    unlocked([&] { check(saveSMPFile(record, name.c_str(), callContext(force))); });
    return py::str(fileName(name));
}

// A map's values from an array-like: a uint32 array as the raw bits, any
// other as 32-bit floats; copied.
ValueBlock blockFrom(const py::handle& values, std::size_t count, std::size_t position) {
    const py::module_ numpy = numpyFor("tessaweld.new() with maps");
    const py::array array = numpy.attr("asarray")(values);
    if (numpy.attr("iscomplexobj")(array).cast<bool>())
        throw py::type_error("map " + std::to_string(position) +
                             ": complex values cannot be kept as 32-bit floats; give their real part (.real) or "
                             "their magnitude (abs())");
    const bool raw = array.dtype().is(py::dtype::of<std::uint32_t>());
    const py::array words = raw ? numpy.attr("ascontiguousarray")(array)
                                : numpy.attr("ascontiguousarray")(array, py::dtype::of<float>());
    if (words.ndim() != 1 || static_cast<std::size_t>(words.shape(0)) != count)
        throw py::value_error("map " + std::to_string(position) + " has " + std::to_string(words.size()) +
                              " values in " + std::to_string(words.ndim()) + " dimensions, not " +
                              std::to_string(count) + " in one");
    ValueBlock block = newValueBlock(count);
    const void* from = words.data();
    {
        py::gil_scoped_release release;
        if (count) std::memcpy(block.get(), from, count * sizeof(std::uint32_t));
    }
    return block;
}

FilePointer make(const py::object& vertices, const py::object& given, const py::object& like) {
    const long long vertexCount = integerOf(vertices, "vertex_count");
    if (!py::isinstance<py::sequence>(given) || py::isinstance<py::str>(given) || py::isinstance<py::bytes>(given))
        throw py::type_error("maps takes a list of arrays, one per map, not " + typeName(given));
    const py::sequence maps = given;
    if (vertexCount < 0 || vertexCount > maxVertexCount)
        throw py::value_error("an SMP file has from 0 to " + std::to_string(maxVertexCount) + " vertices, not " +
                              std::to_string(vertexCount));
    if (maps.size() > 32767) throw py::value_error("an SMP file has at most 32767 maps");
    auto file = std::make_shared<File>();
    SMPFile& record = file->record;
    if (!like.is_none() && !py::isinstance<File>(like))
        throw py::type_error("like= takes an SMPFile, not " + typeName(like));
    const File* model = like.is_none() ? nullptr : like.cast<FilePointer>().get();
    // A template has a map for each map, or one for them all.
    const std::size_t modelMaps = model ? model->record.maps.size() : 0;
    if (model && modelMaps != maps.size() && modelMaps != 1)
        throw py::value_error("the template has " + counted(static_cast<long long>(modelMaps), "map") + " for " +
                              counted(static_cast<long long>(maps.size()), "map") +
                              ": give one with as many maps, or with one for them all");
    record.version = model ? model->record.version : 5;
    record.vertexCount = static_cast<std::int32_t>(vertexCount);
    record.mapCount = static_cast<std::int16_t>(maps.size());
    if (model) record.surfaceFileName = model->record.surfaceFileName;
    record.maps.resize(maps.size());
    for (std::size_t i = 0; i < maps.size(); ++i) {
        SMPMap& map = record.maps[i];
        if (model) {
            const SMPMap& from = model->record.maps[modelMaps == 1 ? 0 : i];
            map.mapType = from.mapType;
            for (const OpaqueField& field : opaqueFields)
                std::memcpy(field.in(map), field.in(const_cast<SMPMap&>(from)), field.size);
            map.text1 = from.text1;
            map.text2 = from.text2;
        } else {
            map.mapType = 1;
        }
        map.values = blockFrom(maps[i], static_cast<std::size_t>(vertexCount), i);
    }
    return file;
}

// The number as info --json prints it, the shortest text that reads back
// as the same float, read as a Python float.
py::object shown(float number) {
    char buffer[64];
    const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, number);
    *end.ptr = '\0';
    return py::float_(std::strtod(buffer, nullptr));
}

// The statistics of every map of a file: (finite, notFinite, minimum,
// maximum, mean), the numbers None without finite values.
py::list mapStatistics(const FilePointer& file) {
    std::vector<ValueStatistics> all;
    unlocked([&] {
        for (const SMPMap& map : file->record.maps) all.push_back(statistics(map, file->record.vertexCount));
    });
    py::list result;
    for (const ValueStatistics& values : all) {
        const py::object none = py::none();
        result.append(py::make_tuple(values.finite, values.notFinite, values.finite ? shown(values.minimum) : none,
                                     values.finite ? shown(values.maximum) : none,
                                     values.finite ? py::object(py::float_(values.mean)) : none));
    }
    return result;
}

// The distribution of every map's finite values, each as the JSON object of
// info --stats --json.
py::list mapDistributions(const FilePointer& file) {
    std::vector<std::string> all;
    unlocked([&] {
        for (const SMPMap& map : file->record.maps)
            all.push_back(distributionJson(distribution(map, file->record.vertexCount)));
    });
    py::list result;
    for (const std::string& text : all) result.append(py::str(text));
    return result;
}

// Merges and splits streamed (streamed/streamed_merge.h), each in a context
// of its own, so that two may run at once on two threads.
class Streaming {
public:
    explicit Streaming(bool force) : context_(callContext(force)) {}

    void open(const std::vector<std::string>& paths, ValueReading values) {
        paths_.insert(paths_.end(), paths.begin(), paths.end());
        check(openInputs(paths, values, context_, inputs_));
    }

    std::vector<const SMPShape*> shapes(std::size_t first = 0) const { return shapesOf(inputs_, first); }

    // Writes outputs, under their names as given, as plans say; the
    // number of the first input that changed while it was read (nothing is
    // then saved), or -1 once every output has its name.
    long write(const std::vector<OutputPlan>& plans, const std::vector<std::string>& outputs) {
        std::vector<StreamedOutput> streamed;
        for (const std::string& output : outputs) {
            names_.push_back(output);
            streamed.push_back({names_.back(), &context_});
        }
        try {
            check(writeStreamed(plans, inputs_, streamed));
            return -1;
        } catch (const Failure& failure) {
            if (failure.kind != SMPFailureKind::inputChanged) throw;
            for (std::size_t i = 0; i < paths_.size(); ++i)
                if (paths_[i] == failure.path) return static_cast<long>(i);
            throw;
        }
    }

    const std::vector<std::string>& names() const { return names_; }

    // Each input's path, and the texts its reading cut.
    std::vector<std::pair<std::string, std::size_t>> cutTexts() const {
        std::vector<std::pair<std::string, std::size_t>> counts;
        for (std::size_t i = 0; i < inputs_.size(); ++i) counts.push_back({paths_[i], inputs_[i]->record().cutTexts});
        return counts;
    }

private:
    const SMPContext context_;
    std::vector<std::string> paths_;  // of the inputs, in order
    std::vector<std::unique_ptr<SMPInput>> inputs_;
    std::vector<std::string> names_;
};

const char* refusalKind(MergeRefusalKind kind) {
    switch (kind) {
    case MergeRefusalKind::mapCount: return "mapCount";
    case MergeRefusalKind::mapType: return "mapType";
    case MergeRefusalKind::tooManyVertices: return "tooManyVertices";
    case MergeRefusalKind::partsTooLarge: return "partsTooLarge";
    case MergeRefusalKind::partsDiffer: return "partsDiffer";
    case MergeRefusalKind::none: break;
    }
    return "none";
}

std::vector<py::object> shownNames(const std::vector<std::string>& paths) {
    std::vector<py::object> names;
    for (const std::string& path : paths) names.push_back(fileName(path));
    return names;
}

// RefusedError with the tool's sentence; other is the position in files
// of the file that disagrees with the first.
[[noreturn]] void refuse(const std::string& sentence, const MergeRefusal& refusal,
                         const std::vector<std::string>& files, std::size_t other) {
    // Only the fields of its kind; the others stay None.
    const py::object none = py::none();
    const bool counts = refusal.kind == MergeRefusalKind::mapCount;
    const bool types = refusal.kind == MergeRefusalKind::mapType;
    const py::object error = package("RefusedError")(
        fileName(sentence), refusalKind(refusal.kind), shownNames(files),
        py::arg("input") = counts || types ? py::object(py::int_(other)) : none,
        py::arg("map_counts") = counts ? py::object(py::make_tuple(refusal.firstMapCount, refusal.otherMapCount)) : none,
        py::arg("position") = types ? py::object(py::int_(refusal.position)) : none,
        py::arg("types") = types ? py::object(py::make_tuple(refusal.firstType, refusal.otherType)) : none,
        py::arg("vertex_sum") = counts || types ? none : py::object(py::int_(refusal.vertexSum)));
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
}

// The refusal of every output when an input changed while it was read.
[[noreturn]] void refuseChanged(const std::vector<std::string>& files, long changed) {
    const std::string& path = files.at(static_cast<std::size_t>(changed));
    const py::object error = package("RefusedError")(fileName(path + ": " + failureDescription(SMPFailureKind::inputChanged)),
                                                     "inputChanged", shownNames(files), py::arg("input") = changed);
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
}

// The paths of a list argument (any iterable of paths but a path itself,
// whose characters would be taken for paths); what names the argument.
std::vector<std::string> pathsOf(const py::object& given, const std::string& what) {
    if (isOnePath(given))
        throw py::type_error(what + " takes a list of paths, not one path: give [" +
                             py::repr(given).cast<std::string>() + "]");
    if (!py::isinstance<py::iterable>(given))
        throw py::type_error(what + " takes a list of paths, not " + typeName(given));
    std::vector<std::string> paths;
    for (const py::handle& path : given) paths.push_back(pathBytes(py::reinterpret_borrow<py::object>(path)));
    return paths;
}

py::str merge(const py::object& given, const py::object& output, bool force, const py::object& surface) {
    const std::vector<std::string> inputs = pathsOf(given, "inputs");
    if (inputs.size() < 2) throw py::value_error("merge needs two input files or more");
    const bool surfaceGiven = !surface.is_none();
    const std::string surfaceName = surfaceGiven ? textBytes(surface, "the surface file name") : "";
    const std::string name = pathBytes(output);
    Streaming streaming(force);
    MergeRefusal refusal;
    const long changed = unlocked([&] {
        streaming.open(inputs, ValueReading::skipInFiles);
        const std::vector<const SMPShape*> shapes = streaming.shapes();
        refusal = checkMergeable(shapes);
        if (refusal) return -1L;
        OutputPlan plan = mergePlan(shapes);
        if (surfaceGiven) plan.surfaceFileName = surfaceName;
        return streaming.write({plan}, {name});
    });
    if (refusal) refuse(mergeRefusalText(refusal, inputs), refusal, inputs, refusal.input);
    if (changed >= 0) refuseChanged(inputs, changed);
    warnCutTexts(streaming.cutTexts(), 2);
    return fileName(streaming.names()[0]);
}

py::list split(const py::object& merged, const py::object& outputs, const py::object& at, const py::object& like,
               bool force) {
    const std::vector<std::string> names = pathsOf(outputs, "outputs");
    if (names.size() < 2) throw py::value_error("split needs two outputs or more");
    if (at.is_none() == like.is_none())
        throw py::value_error(at.is_none() ? "split needs at= or like=" : "split takes at= or like=, not both");
    std::vector<std::string> inputs = {pathBytes(merged)};
    std::vector<std::int32_t> counts;
    if (!at.is_none()) {
        // One cut, or a list of them.
        const bool one = !py::isinstance<py::iterable>(at);
        py::list cuts = one ? py::list() : py::list(at);
        if (one) cuts.append(at);
        for (const py::handle& count : cuts) {
            const long long value = integerOf(count, "at=");
            if (value < 0 || value > maxVertexCount)
                throw py::value_error("at= takes vertex counts from 0 to " + std::to_string(maxVertexCount) +
                                      ", not " + std::to_string(value));
            counts.push_back(static_cast<std::int32_t>(value));
        }
        if (counts.size() + 1 != names.size())
            throw py::value_error("at= gives " + counted(static_cast<long long>(counts.size()), "vertex count") +
                                  " for " + counted(static_cast<long long>(names.size()), "output") +
                                  ": give one for each output but the last");
    } else {
        const std::vector<std::string> templates = pathsOf(like, "like=");
        if (templates.size() != names.size())
            throw py::value_error("like= gives " + counted(static_cast<long long>(templates.size()), "template") +
                                  " for " + counted(static_cast<long long>(names.size()), "output") +
                                  ": give one for each output");
        inputs.insert(inputs.end(), templates.begin(), templates.end());
    }
    Streaming streaming(force);
    MergeRefusal refusal;
    std::int32_t mergedVertices = 0;
    const long changed = unlocked([&] {
        streaming.open({inputs[0]}, ValueReading::skipInFiles);
        streaming.open(std::vector<std::string>(inputs.begin() + 1, inputs.end()), ValueReading::skip);
        const SMPShape& merged = *streaming.shapes()[0];
        mergedVertices = merged.vertexCount;
        const std::vector<const SMPShape*> templates = streaming.shapes(1);
        refusal = counts.empty() && !templates.empty() ? checkSplittableLike(merged, templates)
                                                       : checkSplittable(merged, counts);
        if (refusal) return -1L;
        return streaming.write(templates.empty() ? splitPlan(merged, counts) : splitPlanLike(templates), names);
    });
    if (refusal) {
        const std::vector<std::string> templates(inputs.begin() + 1, inputs.end());
        refuse(splitRefusalText(refusal, inputs[0], mergedVertices, templates), refusal, inputs,
               templates.empty() ? 0 : refusal.input + 1);
    }
    if (changed >= 0) refuseChanged(inputs, changed);
    warnCutTexts(streaming.cutTexts(), 2);
    py::list written;
    for (const std::string& name : streaming.names()) written.append(fileName(name));
    return written;
}

#ifdef TESSAWELD_CONVERSIONS

// How the refusals of an export's structures are mended in Python.
std::string structuresRemedy(ConversionFailureKind kind) {
    if (kind == ConversionFailureKind::sameStructure) return ": give each SMP file a structure of its own in structures=";
    if (kind == ConversionFailureKind::noStructure) return ": give the structures in structures=, one per surface model";
    return ": give both in structures=";
}

// A conversion's failure as the Python exception it is: the system's error,
// memory and a name taken as any failure of the engine (raise above), a
// file to import that cannot be as FormatError, a request that cannot be carried out as ValueError.
[[noreturn]] void raiseConverted(const SMPFailure& failure) {
    const std::string path = failure.path ? failure.path : "";
    if (failure.kind != SMPFailureKind::notConverted) raise(Failure{failure.kind, path, failure.systemError});
    const py::module_ builtins = py::module_::import("builtins");
    const py::object name = fileName(path);
    std::string message = conversionMessage(failure.conversion);
    py::object error;
    switch (failure.conversion.kind) {
    case ConversionFailureKind::sameStructure:
    case ConversionFailureKind::noStructure:
    case ConversionFailureKind::cutNeedsStructures:
        message += structuresRemedy(failure.conversion.kind);
        [[fallthrough]];
    case ConversionFailureKind::badArguments:
    case ConversionFailureKind::templateMismatch:
    case ConversionFailureKind::meshVertexCount:
    case ConversionFailureKind::meshesVertexCount:
        error = builtins.attr("ValueError")(path.empty() ? py::str(message) : py::str(name) + py::str(": " + message));
        break;
    case ConversionFailureKind::labels:
        error = package("FormatError")(message + ": label_keys=True takes their keys as values", name);
        break;
    case ConversionFailureKind::externalOutside:
        error = package("FormatError")(message + ": allow_external_anywhere=True reads it all the same", name);
        break;
    default: error = package("FormatError")(message, name);
    }
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
}

// Runs a conversion without the interpreter's lock and raises its failure.
template <class Call>
void converted(Call call) {
    SMPResult result;
    {
        py::gil_scoped_release release;
        result = call();
    }
    if (!result) raiseConverted(result.failure());
}

ImportFields importFields(const py::object& like, std::int32_t type) {
    ImportFields fields;
    fields.mapType = type;
    if (!like.is_none()) fields.like = &recordOf(like.cast<FilePointer>());
    return fields;
}

// A record a conversion made, as a file made in memory (path None).
FilePointer held(SMPFile record) {
    auto file = std::make_shared<File>();
    file->record = std::move(record);
    file->record.path = nullptr;
    return file;
}

// An export's output name, refused unless it is one of the format's.
std::string outputName(const py::object& output, ExportFormat format) {
    const std::string name = pathBytes(output);
    const std::string problem = exportNameProblem(name, format);
    if (!problem.empty()) {
        const py::object error = py::module_::import("builtins").attr("ValueError")(
            py::str(fileName(name)) + py::str(": " + problem));
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
        throw py::error_already_set();
    }
    return name;
}

// An SMP file as a note names it: its path, or where it is among those
// given.
py::str shownFile(const FilePointer& file, const std::string& otherwise) {
    return file->path.empty() ? py::str(otherwise) : py::str(fileName(file->path));
}

// The note on a structure not given, for Python's warnings; "" for none.
py::str structureWarning(const FilePointer& file, const StructureChoice& choice, const std::string& otherwise) {
    const std::string note = structureNote(file->record, choice);
    if (note.empty()) return py::str("");
    return py::str(shownFile(file, otherwise)) +
           py::str(": " + note + (choice.name.empty() ? "; structure= gives one" : ""));
}

// The structure of a GIFTI export of file, or of a nibabel image of it, by
// the engine's rule, and the note on it ("" for none).
py::tuple giftiStructure(const FilePointer& file, const py::object& structure) {
    const StructureChoice choice =
        chooseStructure(recordOf(file), structure.is_none() ? std::string() : structure.cast<std::string>());
    return py::make_tuple(choice.name.empty() ? py::object(py::none()) : py::object(py::str(choice.name)),
                          structureWarning(file, choice, "the SMP file"));
}

py::tuple exportGiftiFile(const FilePointer& file, const py::object& output, const std::string& encoding,
                          const std::string& intent, const py::object& structure, bool force) {
    GiftiExportOptions options;
    if (!giftiEncodingNamed(encoding, options.encoding))
        throw py::value_error("encoding= takes 'ascii', 'base64' or 'gzip', not '" + encoding + "'");
    options.intent = intent;
    const std::string name = outputName(output, ExportFormat::gifti);
    const SMPFile& record = recordOf(file);
    const StructureChoice choice =
        chooseStructure(record, structure.is_none() ? std::string() : structure.cast<std::string>());
    options.structure = choice.name;
    const SMPContext context = callContext(force);
    converted([&] { return exportGifti(record, name, options, context); });
    py::list notes;
    const py::str note = structureWarning(file, choice, "the SMP file");
    if (py::len(note)) notes.append(note);
    return py::make_tuple(fileName(name), notes);
}

py::tuple exportCiftiFile(const std::vector<FilePointer>& files, const py::object& output, const py::object& named,
                          const py::object& at, bool force) {
    if (files.empty()) throw py::value_error("export_cifti needs an SMP file");
    const std::string name = outputName(output, ExportFormat::cifti);
    if (!at.is_none() && files.size() != 1) throw py::value_error("at= cuts one merged file: give one SMP file");
    const std::size_t models = at.is_none() ? files.size() : 2;
    const std::vector<std::string> structures =
        named.is_none() ? std::vector<std::string>() : named.cast<std::vector<std::string>>();
    if (!named.is_none() && structures.size() != models)
        throw py::value_error("structures= names " + std::to_string(structures.size()) + " for " +
                              std::to_string(models) + " surface models" + (at.is_none() ? "" : " of at=") +
                              ": give one for each");
    std::vector<const SMPFile*> records;
    for (const FilePointer& file : files) records.push_back(&recordOf(file));
    // The structures are chosen from stand-ins of the files that name them
    // as a refusal shows them: by path, or by position among those given.
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < files.size(); ++i)
        shown.push_back(files[i]->path.empty() ? "SMP file " + std::to_string(i + 1) : files[i]->path);
    std::vector<SMPFile> standIns(files.size());
    std::vector<const SMPFile*> standInPointers;
    for (std::size_t i = 0; i < files.size(); ++i) {
        standIns[i].surfaceFileName = records[i]->surfaceFileName;
        standIns[i].path = shown[i].c_str();
        standInPointers.push_back(&standIns[i]);
    }
    std::vector<StructureChoice> chosen;
    converted([&] { return ciftiStructures(standInPointers, !at.is_none(), structures, chosen); });
    std::vector<CiftiSurface> surfaces;
    if (at.is_none()) {
        for (std::size_t i = 0; i < files.size(); ++i)
            surfaces.push_back({records[i], 0, records[i]->vertexCount, chosen[i].name});
    } else {
        const SMPFile& record = *records[0];
        const long long cut = at.cast<long long>();
        const std::string leavesNone = "at=" + std::to_string(cut) +
                                       " leaves no vertex for one of the two surfaces of " +
                                       std::to_string(record.vertexCount) + " vertices";
        if (cut < 1 || cut > maxVertexCount) throw py::value_error(leavesNone);
        if (!cutSurfaces(record, static_cast<std::int32_t>(cut), chosen[0].name, chosen[1].name, surfaces))
            throw py::value_error(leavesNone);
    }
    const SMPContext context = callContext(force);
    converted([&] { return exportCifti(surfaces, name, context); });
    py::list notes;
    for (std::size_t i = 0; i < files.size() && at.is_none(); ++i) {
        const py::str note = structureWarning(files[i], chosen[i], shown[i]);
        if (py::len(note)) notes.append(note);
    }
    return py::make_tuple(fileName(name), notes);
}

// Imports path as its content says (importForeign) into outputs records (0:
// one per surface model of a CIFTI file); note is set to its rounding note.
std::vector<SMPFile> importFile(const py::object& path, const py::object& like, std::int32_t type,
                                std::size_t outputs, bool externalAnywhere, bool labelKeys, std::string& note) {
    const std::string input = pathBytes(path);
    ImportOptions options;
    options.fields = importFields(like, type);
    options.externalAnywhere = externalAnywhere;
    options.labelKeys = labelKeys;
    const SMPContext context = importContext();
    std::vector<SMPFile> records;
    ImportNotes notes;
    converted([&] { return importForeign(input, options, outputs, context, records, notes); });
    note = roundingNote(notes);
    warnCutTexts({{input, notes.cutTexts}}, 2);
    return records;
}

// (the file, the rounding note or None)
py::tuple importGiftiFile(const py::object& path, const py::object& like, std::int32_t type, bool externalAnywhere,
                          bool labelKeys) {
    std::string note;
    std::vector<SMPFile> records = importFile(path, like, type, 1, externalAnywhere, labelKeys, note);
    return py::make_tuple(held(std::move(records.at(0))), note.empty() ? py::object(py::none()) : py::str(note));
}

// (the merged file or the list of one per surface model, the rounding note or None)
py::tuple importCiftiFile(const py::object& path, const py::object& like, std::int32_t type, bool merged,
                          bool labelKeys) {
    std::string note;
    std::vector<SMPFile> surfaces = importFile(path, like, type, merged ? 1 : 0, false, labelKeys, note);
    const py::object shown = note.empty() ? py::object(py::none()) : py::str(note);
    if (merged) return py::make_tuple(held(std::move(surfaces.at(0))), shown);
    py::list files;
    for (SMPFile& surface : surfaces) files.append(held(std::move(surface)));
    return py::make_tuple(files, shown);
}

#endif

#ifdef TESSAWELD_VIEW

// The page of the files, as the tool's view writes it; the name written.
py::object viewFiles(const std::vector<FilePointer>& files, const py::object& output, const py::object& meshes,
                     const py::object& maps, bool force) {
    if (files.empty()) throw py::value_error("view needs an SMP file");
    const std::string name = pathBytes(output);
    ViewRequest request;
    for (std::size_t i = 0; i < files.size(); ++i) {
        request.files.push_back(&recordOf(files[i]));
        request.fileNames.push_back(files[i]->path.empty() ? "SMP file " + std::to_string(i + 1) : files[i]->path);
    }
    std::vector<std::string> meshNames;
    for (const py::handle mesh : meshes) meshNames.push_back(pathBytes(py::reinterpret_borrow<py::object>(mesh)));
    if (meshNames.size() > 2)
        throw py::value_error("a page shows one mesh, or two (two hemispheres), not " +
                              std::to_string(meshNames.size()));
    if (!maps.is_none())
        for (const py::handle position : maps) {
            const int at = position.cast<int>();
            for (std::size_t i = 0; i < files.size(); ++i)
                if (at < 0 || static_cast<std::size_t>(at) >= request.files[i]->maps.size())
                    throw py::index_error("maps= names map " + std::to_string(at) + ", but " +
                                          request.fileNames[i] + " has " +
                                          std::to_string(request.files[i]->maps.size()) + " maps");
            request.maps.push_back(at);
        }
    const SMPContext context = callContext(force);
    std::vector<SurfaceMesh> read(meshNames.size());
    for (std::size_t i = 0; i < meshNames.size(); ++i) {
        converted([&] { return readSurfaceMesh(meshNames[i], context, read[i]); });
        request.meshes.push_back(&read[i]);
    }
    request.meshNames = meshNames;
    converted([&] { return writeViewPage(request, name, context); });
    return fileName(name);
}

#endif

// Binds the conversions, or, in a build without the formats' libraries,
// functions of the same names that say so.
void bindConversions(py::module_& module) {
#ifdef TESSAWELD_CONVERSIONS
    module.def("export_gifti", &exportGiftiFile, py::arg("smp"), py::arg("output"), py::arg("encoding"),
               py::arg("intent"), py::arg("structure"), py::arg("force"));
    module.def("export_cifti", &exportCiftiFile, py::arg("smps"), py::arg("output"), py::arg("structures"),
               py::arg("at"), py::arg("force"));
    module.def("import_gifti", &importGiftiFile, py::arg("path"), py::arg("like"), py::arg("type"),
               py::arg("allow_external_anywhere"), py::arg("label_keys"));
    module.def("import_cifti", &importCiftiFile, py::arg("path"), py::arg("like"), py::arg("type"),
               py::arg("merge"), py::arg("label_keys"));
    module.def("gifti_structure", &giftiStructure, py::arg("smp"), py::arg("structure"));
#ifdef TESSAWELD_VIEW
    module.def("view", &viewFiles, py::arg("smps"), py::arg("output"), py::arg("meshes"), py::arg("maps"),
               py::arg("force"));
#else
    module.def("view", [](py::args, py::kwargs) -> py::object {
        throw py::import_error("tessaweld.view is not in this build of the module, which was made without "
                               "the viewer's bundle (npm)");
    });
#endif
#else
    for (const char* name : {"export_gifti", "export_cifti", "import_gifti", "import_cifti", "gifti_structure", "view"}) {
        const std::string function = name;
        module.def(name, [function](py::args, py::kwargs) -> py::object {
            throw py::import_error("tessaweld." + function +
                                   " is not in this build of the module, which was made without the expat "
                                   "and zlib headers (Debian: libexpat1-dev, zlib1g-dev)");
        });
    }
#endif
}

}  // namespace

PYBIND11_MODULE(_tessaweld, module) {
    bindConversions(module);
    module.doc() = "The compiled part of tessaweld; use the tessaweld package.";
    module.attr("__version__") = tessaweldVersion;
    module.attr("MAX_VERTEX_COUNT") = maxVertexCount;
    module.attr("MAX_TEXT_LENGTH") = maxTextLength;

    py::class_<File, FilePointer> file(module, "SMPFile", "An SMP file in memory: its header and its maps.");
    file.def_property(
            "version", [](const File& f) { return f.record.version; },
            [](File& f, std::int16_t version) { f.record.version = version; },
            "The format version: it decides which fields each map has (3 or less, 4, 5 or more).")
        .def_property_readonly(
            "vertex_count", [](const File& f) { return f.record.vertexCount; },
            "The number of vertices: the number of values in every map.")
        .def_property(
            "surface", [](const File& f) { return text(f.record.surfaceFileName); },
            [](File& f, const py::str& name) { f.record.surfaceFileName = textBytes(name, "the surface file name"); },
            "The name of the surface file the maps belong to.")
        .def_property_readonly(
            "path", [](const File& f) { return f.path.empty() ? py::object(py::none()) : fileName(f.path); },
            "The path the file was loaded from; None for a file made by new().")
        .def_property_readonly(
            "maps",
            [](const FilePointer& f) {
                py::list maps;
                for (std::size_t i = 0; i < f->record.maps.size(); ++i) maps.append(Map{f, i});
                return maps;
            },
            "The maps, in file order, as a new list of SMPMap each time.")
        .def("save", &save, py::arg("path"), py::arg("force") = false,
             "Saves the file under path, exactly as given, as the tool saves a merged file, and returns that\n"
             "name: written to a temporary file beside it, its size checked, and moved to the name only when\n"
             "complete. A file at the name is replaced only with force=True (FileExistsError\n"
             "otherwise); a link there then stays a link, and the replaced file's mode is kept.")
        .def("_statistics", &mapStatistics)
        .def("_distributions", &mapDistributions)
        .def("__repr__", [](const FilePointer& f) {
            const py::object where = f->path.empty() ? py::object(py::str("made")) : py::repr(fileName(f->path));
            return py::str("<tessaweld.SMPFile {}: version {}, {} vertices, {} maps>")
                .format(where, f->record.version, f->record.vertexCount, f->record.maps.size());
        });

    py::class_<Map> map(module, "SMPMap", "One map of an SMP file.");
    map.def_property(
           "type", [](const Map& m) { return m.get().mapType; },
           [](const Map& m, std::int32_t type) { m.get().mapType = type; },
           "The map type; type 3 maps carry type_three_words.")
        .def_property(
            "name", [](const Map& m) { return text(m.get().text2); },
            [](const Map& m, const py::str& name) { m.get().text2 = textBytes(name, "the name"); },
            "The map's name (the second text of its record).")
        .def_property(
            "text1", [](const Map& m) { return text(m.get().text1); },
            [](const Map& m, const py::str& value) { m.get().text1 = textBytes(value, "text1"); },
            "The first text of the record, present from version 5 on.")
        .def_property_readonly("values", &valuesOf<float>,
                               "The values as a float32 array of vertex_count, a writable view of the loaded block.")
        .def_property_readonly("raw", &valuesOf<std::uint32_t>,
                               "The same bytes as values, as a uint32 array, for bit-exact work.")
        .def_property_readonly(
            "file", [](const Map& m) { return m.file; }, "The SMPFile the map belongs to.")
        .def("__repr__", [](const Map& m) {
            return py::str("<tessaweld.SMPMap {}: type {}, {!r}>").format(m.index, m.get().mapType, text(m.get().text2));
        });
    for (const OpaqueField& field : opaqueFields) {
        const OpaqueField* f = &field;
        map.def_property(
            field.name,
            [f](const Map& m) { return py::bytes(reinterpret_cast<const char*>(f->in(m.get())), f->size); },
            [f](const Map& m, const py::bytes& value) {
                const std::string bytes = value;
                if (bytes.size() != f->size)
                    throw py::value_error(std::string(f->name) + " has " + std::to_string(f->size) + " bytes, not " +
                                          std::to_string(bytes.size()));
                std::memcpy(f->in(m.get()), bytes.data(), f->size);
            },
            "An opaque field, carried through as its bytes.");
    }
    py::list names;
    for (const OpaqueField& field : opaqueFields) names.append(field.name);
    module.attr("OPAQUE_FIELDS") = py::tuple(names);

    module.def("load", &load, py::arg("path"),
               "Reads the SMP file at path (str, bytes or os.PathLike) into an SMPFile, with exactly the reader\n"
               "of the plug-in and the tool: every version, type 3 maps, texts cut to 255 characters. Each map's\n"
               "values are loaded once, and its values and raw arrays are views of them. A file that is no\n"
               "readable SMP file raises FormatError, a failure of the system OSError.");
    module.def("merge", &merge, py::arg("inputs"), py::arg("output"), py::arg("force") = false,
               py::arg("surface") = py::none(), "Merges SMP files as the tool's merge does (see tessaweld.merge).");
    module.def("split", &split, py::arg("merged"), py::arg("outputs"), py::arg("at") = py::none(),
               py::arg("like") = py::none(), py::arg("force") = false, "Splits a merged SMP file as the tool's split does (see tessaweld.split).");
    module.def("new", &make, py::arg("vertex_count"), py::arg("maps"), py::arg("like") = py::none(),
               "A new SMP file of vertex_count vertices, one map for each array of maps (vertex_count values\n"
               "each: a uint32 array as the values' bits, anything else as 32-bit floats; copied). With like,\n"
               "an SMPFile with as many maps or with one for them all, the version, the surface file name and\n"
               "every field of each map but its values come from it; without it the file has version 5, no surface file name, and\n"
               "maps of type 1 with empty texts and zero fields.");
}
