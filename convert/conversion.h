// Conversions between SMP files and the surface-data formats of other tools:
// GIFTI (one DataArray per map of one surface) and CIFTI-2 dense scalars
// (the maps of several surfaces in one NIfTI-2 file). Part of the engine: it
// knows records, paths and save contexts, nothing of a command line.
//
// An export keeps, in metadata entries of its own (convert/smp_fields.h), the
// header and every map field that the other format has no place for, so an
// import of an export gives back the SMP file byte for byte. A file made
// elsewhere imports with the fields of a template, or with defaults.
//
// Every function reports its failure as a ConversionResult: what failed, the
// file it concerns, the system's error where a call of the system failed, and
// the details that make the sentence (conversionMessage).
#ifndef TESSAWELD_CONVERT_CONVERSION_H
#define TESSAWELD_CONVERT_CONVERSION_H

#include <cstdint>
#include <string>
#include <vector>

#include "smp/smp_context.h"
#include "smp/smp_file.h"

enum class ConversionFailureKind {
    none,
    cannotOpen,        // the input could not be opened or read
    notXml,            // a GIFTI input that is not XML at all
    notGifti,          // XML, but not GIFTI
    badGiftiData,      // GIFTI whose data cannot be decoded: a corrupt or truncated payload, a Dim0 that
                       // disagrees with the data, an external file missing or too short
    notPerVertex,      // a DataArray that is no per-vertex map (detail: which and why)
    unequalLengths,    // DataArrays of different lengths
    inexactValue,      // an integer that no 32-bit float holds exactly (detail: array and vertex)
    unsupportedType,   // a data type that is neither FLOAT32, INT32 nor UINT8
    notNifti2,         // not a NIfTI-2 file
    notCifti,          // NIfTI-2 without a CIFTI-2 dense-scalar matrix
    badCifti,          // CIFTI whose matrix does not describe its data (detail)
    badFields,         // our own metadata entries, present but unreadable
    templateMismatch,  // a template whose map count fits neither every map nor one
    tooManyMaps,       // more maps than an SMP file holds
    badArguments,      // a request that cannot be carried out (detail)
    cannotWrite,       // the output could not be made, written or moved to its name
    targetNotWritable, // a file at the output's name that this process may not write
    targetExists,      // a file at the output's name, and the save replaces none
    outOfMemory,
    libraryMissing,    // a library of the formats could not be loaded (detail: why, and what to install)
};

struct ConversionResult {
    ConversionFailureKind kind = ConversionFailureKind::none;
    std::string file;      // the file concerned
    int systemError = 0;   // errno where a call of the system failed, else 0
    std::string detail;    // what the sentence adds: which array, which vertex, which element
    explicit operator bool() const { return kind == ConversionFailureKind::none; }
};

// The sentence that tells a user what failed, without the file's name (the
// caller puts it in front), in the system's words where the system gave
// them.
std::string conversionMessage(const ConversionResult& result);

enum class GiftiEncoding { ascii, base64, gzipBase64 };

// The encoding named "ascii", "base64" or "gzip"; false for another name.
bool giftiEncodingNamed(const std::string& name, GiftiEncoding& encoding);

struct GiftiExportOptions {
    GiftiEncoding encoding = GiftiEncoding::gzipBase64;
    std::string intent = "NIFTI_INTENT_NONE";  // a NIFTI_INTENT_* name
    std::string structure;                     // Workbench's name, e.g. CortexLeft; empty for none
};

// Writes record as one GIFTI file at output (the name as given), saved in
// the context's way (smp/smp_save.h).
ConversionResult exportGifti(const SMPFile& record, const std::string& output, const GiftiExportOptions& options,
                             const SMPContext& context);

// One surface model of a CIFTI export: count vertices of record from vertex
// first on, for the structure named (Workbench's name).
struct CiftiSurface {
    const SMPFile* record;
    std::int32_t first;
    std::int32_t count;
    std::string structure;
};

// The structures of a CIFTI export's surface models when none are named: the
// left cortex for the first, the right cortex for the second; empty for
// more than two.
std::vector<std::string> defaultCiftiStructures(std::size_t models);

// Writes the surfaces as one CIFTI-2 dense-scalar file (NIfTI-2) at output;
// every surface must have the map count of the first.
ConversionResult exportCifti(const std::vector<CiftiSurface>& surfaces, const std::string& output,
                             const SMPContext& context);

// Where an import takes the SMP fields that the file does not hold.
struct ImportFields {
    // The template: its header and, per map, its map fields; its map count
    // that of the file, or 1 for every map. Null for none.
    const SMPFile* like = nullptr;
    // Without a template, and without the fields of an export of ours.
    std::int16_t version = 5;
    std::int32_t mapType = 1;
};

// Reads a GIFTI file made by any tool into record (its path left unset).
ConversionResult importGifti(const std::string& path, const ImportFields& fields, SMPFile& record);

// Reads a CIFTI-2 dense-scalar file into one record per surface model, in
// the file's order.
ConversionResult importCifti(const std::string& path, const ImportFields& fields, std::vector<SMPFile>& surfaces);

// The merge of the surfaces as the merge rules make it: the first one's
// fields, every vertex of each in turn.
ConversionResult mergeSurfaces(std::vector<SMPFile>& surfaces, SMPFile& merged);

// Saves each record under the name at the same position, exactly as named:
// all of them are written in full before any takes its name (smp/smp_save.h).
ConversionResult saveSMPFiles(const std::vector<const SMPFile*>& records, const std::vector<std::string>& names,
                              const SMPContext& context);

// What kind of file path is, from its first bytes: a sentence naming GIFTI
// or NIfTI, or "" for neither and for anything but a regular file, whose
// bytes are left for the reader.
std::string foreignFileKind(const std::string& path);

#endif
