#include "convert/structures.h"

#include "convert/conversion.h"

#include <cctype>

namespace {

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

std::string structureNamed(const std::string& name) {
    for (const char* upper : structures)
        if (name == upper || name == giftiStructureName(upper) || name == ciftiStructureName(upper)) return upper;
    return "";
}

std::vector<std::string> defaultCiftiStructures(std::size_t models) {
    if (models > 2) return {};
    const std::vector<std::string> both = {"CortexLeft", "CortexRight"};
    return std::vector<std::string>(both.begin(), both.begin() + static_cast<std::ptrdiff_t>(models));
}
