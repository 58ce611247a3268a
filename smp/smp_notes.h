// What looks wrong in the files of a command but is no failure, said in
// one place for the tool and the Python module: each sentence without the
// file's name, which the caller puts in front ("FILE: ..."); "" when there
// is nothing to say.
#ifndef TESSAWELD_SMP_NOTES_H
#define TESSAWELD_SMP_NOTES_H

#include <cstddef>
#include <string>
#include <vector>

// Of a file whose reading cut texts (SMPFile::cutTexts): "has 2 texts
// longer than the 255 characters an SMP file keeps, cut to that length".
std::string cutTextsNote(std::size_t cutTexts);

// Of a merged file split like templates (in their order, each shown by its
// name): its surface name is not the first template's, as when the
// templates are given in another order than the merge's.
std::string splitLikeNote(const std::string& mergedSurface, const std::vector<std::string>& templateSurfaces,
                          const std::vector<std::string>& templateNames);

// Of the template of an import of another vertex count than the input's
// (shown by its name).
std::string templateVertexCountNote(long long templateVertices, long long inputVertices, const std::string& input);

#endif
