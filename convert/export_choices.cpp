// What an export's options may choose: its format, by the output's name,
// and the intent of its DataArrays.
#include "convert/conversion.h"

namespace {

// The NIfTI-1 standard's intents, by name, as nibabel's nifti1.intent_codes
// has them (codes 0, 2 to 24, 1001 to 1011 and 2001 to 2005; the CIFTI-2
// intents from 3000 on are a NIfTI-2 file's, not a DataArray's).
const char* const intents[] = {
    "NONE",        "CORREL",     "TTEST",      "FTEST",       "ZSCORE",     "CHISQ",     "BETA",
    "BINOM",       "GAMMA",      "POISSON",    "NORMAL",      "FTEST_NONC", "CHISQ_NONC", "LOGISTIC",
    "LAPLACE",     "UNIFORM",    "TTEST_NONC", "WEIBULL",     "CHI",        "INVGAUSS",  "EXTVAL",
    "PVAL",        "LOGPVAL",    "LOG10PVAL",  "ESTIMATE",    "LABEL",      "NEURONAME", "GENMATRIX",
    "SYMMATRIX",   "DISPVECT",   "VECTOR",     "POINTSET",    "TRIANGLE",   "QUATERNION", "DIMLESS",
    "TIME_SERIES", "NODE_INDEX", "RGB_VECTOR", "RGBA_VECTOR", "SHAPE",
};

// Its sizeof counts the ending zero byte, so sizeof prefix - 1 is the 13 characters to compare.
const char prefix[] = "NIFTI_INTENT_";

// The size test comes first: for a text shorter than end the subtraction would wrap round to a
// huge position, and compare would throw.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// Accepts the prefix followed by exactly one entry of the table, in capitals as listed. Once the
// prefix has matched, the name has at least 13 characters, so the second compare starts at a valid
// position even when nothing follows.
bool niftiIntentNamed(const std::string& name) {
    if (name.compare(0, sizeof prefix - 1, prefix) != 0) return false;
    // The whole rest is compared, so NIFTI_INTENT_TTEST_NONC does not match at TTEST but goes on
    // to its own entry.
    for (const char* intent : intents)
        if (name.compare(sizeof prefix - 1, std::string::npos, intent) == 0) return true;
    return false;
}

// Explains why an intent that niftiIntentNamed knows still can't be exported. An empty string
// means no objection, which an unknown name gets too, so this does not replace the check of the
// name.
std::string intentRefusal(const std::string& name) {
    const std::string surface =
        ": an export's arrays are maps of values per vertex, nibabel and Workbench would take the file for a "
        "surface, and import refuses such arrays";
    if (name == "NIFTI_INTENT_POINTSET") return name + " marks the coordinates of a surface's vertices" + surface;
    if (name == "NIFTI_INTENT_TRIANGLE") return name + " marks the triangles of a surface" + surface;
    if (name == "NIFTI_INTENT_LABEL")
        return name + " marks integer label keys with a label table: an export's arrays are 32-bit floats without "
                      "one, of which Workbench warns";
    return "";
}

// Only the end of the name counts, and case matters: a.dscalar.nii is CIFTI-2, while a.GII and
// a.nii.gz are none.
ExportFormat exportFormatOf(const std::string& output) {
    if (endsWith(output, ".gii")) return ExportFormat::gifti;
    if (endsWith(output, ".nii")) return ExportFormat::cifti;
    return ExportFormat::none;
}

// An empty string means that the name fits. With a format wanted, the ending must be that
// format's; with none wanted, either ending will do and the name itself chooses the format.
std::string exportNameProblem(const std::string& output, ExportFormat wanted) {
    const ExportFormat format = exportFormatOf(output);
    switch (wanted) {
    case ExportFormat::gifti:
        return format == wanted ? "" : "the name of a GIFTI file ends in .gii, and this one does not";
    case ExportFormat::cifti:
        return format == wanted ? "" : "the name of a CIFTI-2 file ends in .nii, and this one does not";
    case ExportFormat::none: break;
    }
    return format != ExportFormat::none ? "" : "the output's name ends in neither .gii (GIFTI) nor .nii (CIFTI-2)";
}
