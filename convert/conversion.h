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
// Every function returns an SMPResult (smp/smp_failure.h), never reported
// (the caller tells its user): a failure of the system or of memory as the
// reader's and writer's are (cannotOpen, cannotWrite, targetNotWritable,
// targetExists, outOfMemory, with the system's error), a refusal as
// notConverted with its ConversionFailure. The file a failure names as its
// path is one the caller passed in (a path, an output's name, a record's
// path), so a result lives as long as the caller keeps those names; a name
// the conversion made itself (a GIFTI file's external data file) is in the
// failure's detail, which the failure owns.
#ifndef TESSAWELD_CONVERT_CONVERSION_H
#define TESSAWELD_CONVERT_CONVERSION_H

#include <cstdint>
#include <string>
#include <vector>

#include "convert/foreign_input.h"
#include "smp/smp_context.h"
#include "smp/smp_file.h"

// The sentence that tells a user why a conversion refused, without the
// file's name (the caller puts it in front), and without the options that
// would mend it, which are the front end's to name. Empty for none, and for
// cutLeavesNone and outputCount, which each front end words with the names
// of its own options, from the counts.
std::string conversionMessage(const ConversionFailure& failure);

// The format an export's output name asks for: GIFTI for a name ending in
// .gii (.func.gii, .shape.gii), CIFTI-2 for one ending in .nii
// (.dscalar.nii), none for another name.
enum class ExportFormat { none, gifti, cifti };
ExportFormat exportFormatOf(const std::string& output);

// Why output cannot be the name of an export in the format wanted (none:
// in either), or "" when it can: a sentence that a front end puts after
// the name.
std::string exportNameProblem(const std::string& output, ExportFormat wanted);

enum class GiftiEncoding { ascii, base64, gzipBase64 };

// The encoding named "ascii", "base64" or "gzip"; false for another name.
bool giftiEncodingNamed(const std::string& name, GiftiEncoding& encoding);

// Whether name is the name of a NIfTI-1 intent (NIFTI_INTENT_NONE,
// NIFTI_INTENT_TTEST, ...: convert/export_choices.cpp has them all).
bool niftiIntentNamed(const std::string& name);

// The sentence that refuses an intent an export's arrays cannot carry, for
// they are no maps of values per vertex (NIFTI_INTENT_POINTSET,
// NIFTI_INTENT_TRIANGLE, NIFTI_INTENT_LABEL); "" for any other name.
std::string intentRefusal(const std::string& name);

struct GiftiExportOptions {
    GiftiEncoding encoding = GiftiEncoding::gzipBase64;
    std::string intent = "NIFTI_INTENT_NONE";  // niftiIntentNamed, and without an intentRefusal
    std::string structure;                     // Workbench's name, e.g. CortexLeft; empty for none
};

// Writes record as one GIFTI file at output (the name as given), saved in
// the context's way (smp/smp_save.h).
SMPResult exportGifti(const SMPFile& record, const std::string& output, const GiftiExportOptions& options,
                     const SMPContext& context);

// One surface model of a CIFTI export: count vertices of record from vertex
// first on, for the structure named (Workbench's name; convert/structures.h
// chooses them).
struct CiftiSurface {
    const SMPFile* record;
    std::int32_t first;
    std::int32_t count;
    std::string structure;
};

// Writes the surfaces as one CIFTI-2 dense-scalar file (NIfTI-2) at output;
// every surface must have the map count of the first.
SMPResult exportCifti(const std::vector<CiftiSurface>& surfaces, const std::string& output,
                     const SMPContext& context);

// The two surface models of one merged record cut after its first `first`
// vertices (1 or more): those for the first structure, the rest for the
// second. Refused as cutLeavesNone (count: the record's vertices, other:
// first) when no vertex is left for the second; the failure names
// record.path.
SMPResult cutSurfaces(const SMPFile& record, std::int32_t first, const std::string& firstStructure,
                      const std::string& secondStructure, std::vector<CiftiSurface>& surfaces);

// Where an import takes the SMP fields that the file does not hold.
struct ImportFields {
    // The template: its header and, per map, its map fields; its map count
    // that of the file, or 1 for every map. Null for none.
    const SMPFile* like = nullptr;
    // Without a template, and without the fields of an export of ours.
    std::int16_t version = 5;
    std::int32_t mapType = 1;
};

// What an import may take beyond per-vertex values as they are.
struct ImportOptions {
    ImportFields fields;
    // External data files named outside the GIFTI file's own folder (an
    // absolute name, or one that leaves it through "..") are read; without,
    // such a file is refused as externalOutside.
    bool externalAnywhere = false;
    // Labels (a GIFTI LabelTable, NIFTI_INTENT_LABEL arrays, a CIFTI label
    // table) are read as their keys, taken as values; without, refused as
    // labels, since an SMP file cannot keep their names and colours.
    bool labelKeys = false;
};

// What an import tells besides its result: how many values rounding to
// 32-bit floats changed (none when every value is exact, as FLOAT32 values
// always are).
struct ImportNotes {
    std::uint64_t roundedValues = 0;
    // What the input's first bytes told it is (other until they were read).
    ForeignFormat format = ForeignFormat::other;
    // The map names longer than an SMP file's texts, cut to maxTextLength
    // (smp/smp_notes.h says so).
    std::size_t cutTexts = 0;
};

// The note on the values an import rounded, without the input's name (the
// caller puts it in front): "3 values were rounded to the nearest 32-bit
// float"; "" when none were.
std::string roundingNote(const ImportNotes& notes);

// Reads a GIFTI file made by any tool into record (its path left unset),
// from an input opened and begun (ForeignInput::open), in one pass.
SMPResult importGifti(ForeignInput& input, const ImportOptions& options, SMPFile& record, ImportNotes& notes);

// Reads a CIFTI-2 dense-scalar file into one record per surface model, in
// the file's order, from an input opened and begun, in one pass.
SMPResult importCifti(ForeignInput& input, const ImportOptions& options, std::vector<SMPFile>& surfaces,
                      ImportNotes& notes);

// Opens path in the context (a file, a pipe, standard input: whatever the
// context's open opens) and imports it as its first bytes say, never its
// name: a GIFTI file as one record (refused as outputCount, count 1, for
// more outputs); a CIFTI-2 file, for one output as the merge of its surface
// models (mergeSurfaces), for one output per surface model, or for outputs
// 0, as one record per surface model in the file's order (refused as
// outputCount, count: the surface models, other: outputs, for any other
// number, once the file is read); any other file
// is refused, naming what it is (notNifti2 for NIfTI-1, notGifti for other
// XML, notForeign for the rest).
SMPResult importForeign(const std::string& path, const ImportOptions& options, std::size_t outputs,
                        const SMPContext& context, std::vector<SMPFile>& records, ImportNotes& notes);

// The merge of the surfaces as the merge rules make it: the first one's
// fields, every vertex of each in turn. Refused, naming no file, when their
// maps differ in type.
SMPResult mergeSurfaces(std::vector<SMPFile>& surfaces, SMPFile& merged);

// Saves each record under the name at the same position, exactly as named:
// all of them are written in full before any takes its name (smp/smp_save.h).
SMPResult saveSMPFiles(const std::vector<const SMPFile*>& records, const std::vector<std::string>& names,
                       const SMPContext& context);

// How a front end names what imports a GIFTI file and what a CIFTI-2 file,
// in the sentences of foreignKindOf ("'tessaweld import'").
struct ImportNames {
    std::string gifti;
    std::string cifti;
};

// What kind of file begins with start (its first foreignStartBytes, fewer
// only for a shorter file: convert/foreign_input.h): a sentence naming GIFTI,
// NIfTI or XML, and what imports it, or "" for none of them.
std::string foreignKindOf(const std::string& start, const ImportNames& imports);

// The same for the file path, when it is a regular file; "" for anything
// else, whose bytes would be gone for the reader.
std::string foreignFileKind(const std::string& path, const ImportNames& imports);

#endif
