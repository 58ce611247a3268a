/*
 * Builds each sentence from the counts and names passed in alone, and returns an empty string when
 * its comparison finds nothing to tell.
 */
#include "smp/smp_notes.h"

#include "smp/smp_layout.h"

std::string cutTextsNote(std::size_t cutTexts) {
    if (cutTexts == 0) return "";
    return "has " + (cutTexts == 1 ? std::string("a text") : std::to_string(cutTexts) + " texts") +
           " longer than the " + std::to_string(maxTextLength) + " characters an SMP file keeps, cut to that length";
}

std::string splitLikeNote(const std::string& mergedSurface, const std::vector<std::string>& templateSurfaces,
                          const std::vector<std::string>& templateNames) {
    // The emptiness test must come first, as templateSurfaces[0] is read right after it.
    if (templateSurfaces.empty() || mergedSurface == templateSurfaces[0]) return "";
    // templateNames is indexed like templateSurfaces without a check, so it needs a name for each
    // surface.
    const std::string first = "not that of the first template, " + templateNames[0] + " (\"" + templateSurfaces[0] +
                              "\")";
    // Template 0 is ruled out already, and the first match wins: surfaces A, B, B with a merged B
    // name the second template.
    for (std::size_t i = 1; i < templateSurfaces.size(); ++i)
        if (mergedSurface == templateSurfaces[i])
            return "has the surface name of " + templateNames[i] + " (\"" + mergedSurface + "\"), " + first +
                   ": are the templates in the order of the merge?";
    return "has the surface name \"" + mergedSurface + "\", " + first + ": is it the merge of these templates?";
}

std::string templateVertexCountNote(long long templateVertices, long long inputVertices, const std::string& input) {
    if (templateVertices == inputVertices) return "";
    return "the template has " + std::to_string(templateVertices) + " vertices, " + input + " " +
           std::to_string(inputVertices) + ": its fields are taken all the same, with the vertex count of " + input;
}
