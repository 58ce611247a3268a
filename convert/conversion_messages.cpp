// The sentences of the conversions' failures, in one place.
#include <cstdio>
#include <memory>

#include "convert/conversion.h"
#include "convert/foreign_input.h"
#include "convert/structures.h"
#include "smp/smp_stdio.h"

// Turns a failure into its sentence by its kind; many begin with a verb, so that they can follow a
// file's name. Which of detail, count and other must be filled depends on the kind: a kind that
// takes counts reads count and other as set by countedRefusal or by hand.
std::string conversionMessage(const ConversionFailure& failure) {
    // The detail may be null, as conversionRefusal leaves it for an empty text, so it is read once
    // here and the cases below need no null check.
    const std::string detail = failure.detail ? *failure.detail : std::string();
    switch (failure.kind) {
    case ConversionFailureKind::none: return "";
    case ConversionFailureKind::notXml: return "is not a GIFTI file: it is not XML (" + detail + ")";
    case ConversionFailureKind::notGifti: return "is XML but not GIFTI: its root element is not <GIFTI>";
    // Without a detail the sentence lists the possible causes instead, so the reader still learns
    // what to look for.
    case ConversionFailureKind::badGiftiData:
        return "is GIFTI whose data cannot be read: " +
               (detail.empty() ? std::string("a corrupt or truncated payload, a Dim0 that disagrees with the data, "
                                             "or an external data file that is missing or too short")
                               : detail);
    case ConversionFailureKind::notPerVertex: return "has an array that is no per-vertex map: " + detail;
    case ConversionFailureKind::unequalLengths: return "has arrays of different lengths: " + detail;
    case ConversionFailureKind::unsupportedType:
        return "has values of a type that no per-vertex map can be read from: " + detail;
    case ConversionFailureKind::valueOutOfRange:
        return "has a value past the range of 32-bit floats, at " + detail;
    case ConversionFailureKind::labels:
        return "has labels (" + detail + "), whose names and colours an SMP file cannot keep";
    case ConversionFailureKind::externalOutside:
        return "names external data outside its own folder: " + detail;
    case ConversionFailureKind::notNifti2:
        return "is not a NIfTI-2 file, and so not CIFTI-2" + (detail.empty() ? "" : ": " + detail);
    case ConversionFailureKind::notForeign: return "is neither GIFTI nor CIFTI-2: it is " + detail;
    case ConversionFailureKind::notCifti:
        return "is NIfTI-2 but not a CIFTI-2 dense-scalar file" + (detail.empty() ? "" : ": " + detail);
    case ConversionFailureKind::badCifti: return "is CIFTI-2 whose matrix does not describe its data: " + detail;
    case ConversionFailureKind::badFields: return "has a " + detail + " entry that cannot be read";
    // Here count is the template's maps and other the file's: count 3 and other 5 give "the
    // template has 3 maps, the file 5". Swapping them would still compile and blame the wrong
    // side.
    case ConversionFailureKind::templateMismatch:
        return "the template has " + std::to_string(failure.count) + " maps, the file " +
               std::to_string(failure.other) + ": a template needs as many maps, or one for all";
    // 32767 is the largest signed 16-bit number, and an SMP header holds its map count in 16 bits.
    case ConversionFailureKind::tooManyMaps:
        return "has " + std::to_string(failure.count) + " maps, more than the 32767 of an SMP file";
    case ConversionFailureKind::badArguments: return detail;
    case ConversionFailureKind::sameStructure: return "two surface models for " + detail;
    case ConversionFailureKind::noStructure:
        return noHemisphereSentence(detail) + ", so the structure of its surface model is not known";
    case ConversionFailureKind::cutNeedsStructures:
        return "its one surface file name cannot tell the structures of the two surface models it is cut into";
    case ConversionFailureKind::badMesh: return "gives no surface mesh: " + detail;
    // The counts come in the opposite order to the template's sentence: other is the vertices of
    // the file being refused and is said first, count those of the mesh that detail names.
    case ConversionFailureKind::meshVertexCount:
        return "has " + std::to_string(failure.other) + " vertices, but the mesh " + detail + " has " +
               std::to_string(failure.count) + ": a mesh needs as many vertices as the maps have values";
    case ConversionFailureKind::meshesVertexCount:
        return "has " + std::to_string(failure.other) + " vertices, but the meshes " + detail + " have " +
               std::to_string(failure.count) +
               " together: two meshes need as many vertices together as the maps have values";
    // These two kinds get no sentence here and fall through to the empty string. They are listed
    // by name, without a default, so that a compiler can warn when a new kind has no case.
    case ConversionFailureKind::cutLeavesNone:
    case ConversionFailureKind::outputCount: break;
    }
    return "";
}

// Gives nothing for 0 rounded values, so a caller can test for an empty note; 1 gives "1 value was
// rounded" and 2 gives "2 values were rounded".
std::string roundingNote(const ImportNotes& notes) {
    if (notes.roundedValues == 0) return "";
    return std::to_string(notes.roundedValues) + (notes.roundedValues == 1 ? " value was" : " values were") +
           " rounded to the nearest 32-bit float";
}

// Says what a file is from its first bytes, or gives an empty string when they match no known
// foreign format. Only the two formats that importForeign can read, NIfTI-2 and GIFTI, name a way
// to import them, with the words the caller supplies in imports.
std::string foreignKindOf(const std::string& start, const ImportNames& imports) {
    switch (foreignFormatOf(start)) {
    case ForeignFormat::nifti2:
        return "is a NIfTI-2 file (CIFTI-2 when it carries a CIFTI extension), not an SMP file: import it with " +
               imports.cifti;
    case ForeignFormat::nifti1: return "is a NIfTI-1 file, not an SMP file";
    case ForeignFormat::gifti: return "is a GIFTI file, not an SMP file: import it with " + imports.gifti;
    case ForeignFormat::xml: return "is an XML file, not an SMP file";
    case ForeignFormat::other: break;
    }
    return "";
}

// Does the same for a file on disk. One that cannot be opened gives an empty string, just as an
// unknown format does, so the caller can't tell the two apart by this result.
std::string foreignFileKind(const std::string& path, const ImportNames& imports) {
    // The pointer closes the file on each way out; it does not call fclose when the open gave
    // null.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openRegularInput(path.c_str(), "rb"), std::fclose);
    if (!file) return "";
    std::string start(foreignStartBytes, '\0');
    // Cuts the buffer to the bytes that were read: a file of 100 bytes leaves 100 characters. The
    // format tests go by the string's size, and the zero padding would otherwise count as content.
    start.resize(std::fread(&start[0], 1, start.size(), file.get()));
    return foreignKindOf(start, imports);
}
