/*
 * Decides which brain structure each exported surface belongs to and words the notes about that
 * choice. A structure given by the caller comes first; without one, the surface file name is
 * searched for a hemisphere. chooseStructure makes this choice for one record, and ciftiStructures
 * applies it to every surface model and refuses where the surface name settles nothing. Choices
 * are held in the GIFTI spelling, except for given names that the table does not know.
 */
#include "convert/structures.h"

#include <cctype>

#include "convert/conversion_failure.h"
#include "convert/smp_fields.h"

namespace {

// One spelling per structure; the GIFTI and CIFTI spellings are derived from it, so a new entry is
// recognised in all three.
const char* const structures[] = {
    "CORTEX_LEFT", "CORTEX_RIGHT", "CEREBELLUM", "ACCUMBENS_LEFT", "ACCUMBENS_RIGHT", "ALL_GREY_MATTER",
    "ALL_WHITE_MATTER", "AMYGDALA_LEFT", "AMYGDALA_RIGHT", "BRAIN_STEM", "CAUDATE_LEFT", "CAUDATE_RIGHT",
    "CEREBELLAR_WHITE_MATTER_LEFT", "CEREBELLAR_WHITE_MATTER_RIGHT", "CEREBELLUM_LEFT", "CEREBELLUM_RIGHT",
    "CEREBRAL_WHITE_MATTER_LEFT", "CEREBRAL_WHITE_MATTER_RIGHT", "CORTEX", "DIENCEPHALON_VENTRAL_LEFT",
    "DIENCEPHALON_VENTRAL_RIGHT", "HIPPOCAMPUS_LEFT", "HIPPOCAMPUS_RIGHT", "INVALID", "OTHER", "OTHER_GREY_MATTER",
    "OTHER_WHITE_MATTER", "PALLIDUM_LEFT", "PALLIDUM_RIGHT", "PUTAMEN_LEFT", "PUTAMEN_RIGHT", "THALAMUS_LEFT",
    "THALAMUS_RIGHT",
};

const char ciftiPrefix[] = "CIFTI_STRUCTURE_";

}  // namespace

// Drops underscores and keeps only the letter after each one, and the first, as it is:
// "CORTEX_LEFT" becomes "CortexLeft". It raises no letters, so the input must be in upper case.
std::string giftiStructureName(const std::string& upper) {
    std::string name;
    bool start = true;
    for (char c : upper) {
        if (c == '_') {
            start = true;
            continue;
        }
        name.push_back(start ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        start = false;
    }
    return name;
}

std::string ciftiStructureName(const std::string& upper) {
    return ciftiPrefix + upper;
}

// Matches exactly, case included: "CORTEX_LEFT", "CortexLeft" and "CIFTI_STRUCTURE_CORTEX_LEFT"
// all return "CORTEX_LEFT". An empty result means the name is unknown.
std::string structureNamed(const std::string& name) {
    for (const char* upper : structures)
        if (name == upper || name == giftiStructureName(upper) || name == ciftiStructureName(upper)) return upper;
    return "";
}

std::string surfaceHemisphere(const std::string& surfaceFileName) {
    // Without a separator find_last_of returns npos, and npos + 1 wraps to 0, which keeps the
    // whole name. Both slashes count, so paths from Windows work too.
    std::string name = surfaceFileName.substr(surfaceFileName.find_last_of("/\\") + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.erase(dot);
    bool left = false, right = false;
    std::string token;
    // One past the end closes the last token.
    for (std::size_t i = 0; i <= name.size(); ++i) {
        const unsigned char c = i < name.size() ? static_cast<unsigned char>(name[i]) : 0;
        if (std::isalnum(c)) {
            token.push_back(static_cast<char>(std::tolower(c)));
            continue;
        }
        // Only whole tokens count: "S1_LH_SMOOTHED.srf" splits into s1, lh and smoothed and gives
        // CortexLeft, while "lhx" says nothing.
        left |= token == "lh" || token == "left";
        right |= token == "rh" || token == "right";
        token.clear();
    }
    // Equal flags mean that neither side was named or both were; either way there is no answer.
    if (left == right) return "";
    return left ? "CortexLeft" : "CortexRight";
}

StructureChoice chooseStructure(const SMPFile& record, const std::string& given) {
    StructureChoice choice;
    if (!given.empty()) {
        const std::string upper = structureNamed(given);
        // A known name is brought to the GIFTI spelling; an unknown one is kept as the caller
        // wrote it instead of being refused.
        choice.name = upper.empty() ? given : giftiStructureName(upper);
        return choice;
    }
    choice.name = surfaceHemisphere(record.surfaceFileName);
    choice.fromSurfaceName = !choice.name.empty();
    return choice;
}

namespace {

// The surface file name as a sentence shows it.
std::string shownSurface(const std::string& surfaceFileName) {
    // The stored name has 8-bit characters, so it is converted before it joins a message.
    return "'" + textToUtf8(surfaceFileName) + "'";
}

}  // namespace

std::string noHemisphereSentence(const std::string& surfaceFileName) {
    if (surfaceFileName.empty()) return "it has no surface file name to tell its hemisphere";
    return "its surface file name " + shownSurface(surfaceFileName) + " names no one hemisphere";
}

// A structure given by the caller needs no note, so the result is then empty.
std::string structureNote(const SMPFile& record, const StructureChoice& choice) {
    if (choice.fromSurfaceName)
        return "its structure is " + choice.name + ", as its surface file name " +
               shownSurface(record.surfaceFileName) + " says";
    if (choice.name.empty())
        return noHemisphereSentence(record.surfaceFileName) +
               ", so the GIFTI file has no structure (AnatomicalStructurePrimary)";
    return "";
}

SMPResult ciftiStructures(const std::vector<const SMPFile*>& records, bool cut, const std::vector<std::string>& given,
                          std::vector<StructureChoice>& chosen) {
    chosen.clear();
    // A cut export makes two surface models from the single record records[0]; otherwise each
    // record is one model.
    const std::size_t models = cut ? 2 : records.size();
    if (!given.empty()) {
        if (given.size() != models)
            return conversionRefusal(ConversionFailureKind::badArguments, nullptr,
                                     std::to_string(given.size()) + " structures for " + std::to_string(models) +
                                         " surface models: give one for each");
        // With cut, both models read the same record and differ only in the structure given for
        // them.
        for (std::size_t i = 0; i < models; ++i) chosen.push_back(chooseStructure(*records[cut ? 0 : i], given[i]));
        return SMPResult();
    }
    // One surface file name cannot tell the two halves apart, so a cut without given structures is
    // refused.
    if (cut) return conversionRefusal(ConversionFailureKind::cutNeedsStructures, records[0]->path);
    for (const SMPFile* record : records) {
        chosen.push_back(chooseStructure(*record, ""));
        // The first record without a clear hemisphere ends the export; chosen then holds the
        // choices made so far, this empty one included.
        if (chosen.back().name.empty())
            return conversionRefusal(ConversionFailureKind::noStructure, record->path, record->surfaceFileName);
    }
    return SMPResult();
}
