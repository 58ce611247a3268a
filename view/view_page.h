// The view's page: one HTML file, whole in itself, that shows SMP files'
// maps (each map's statistics and histogram) and, given one or two meshes,
// the maps on the surface in 3-D with niivue, whose browser bundle it
// carries. It opens from disk with no network.
#ifndef TESSAWELD_VIEW_VIEW_PAGE_H
#define TESSAWELD_VIEW_VIEW_PAGE_H

#include <cstddef>
#include <string>
#include <vector>

#include "convert/surface_mesh.h"
#include "smp/smp_context.h"
#include "smp/smp_failure.h"
#include "smp/smp_file.h"

// The most values a page carries: maps are taken in order while their
// values (4 bytes each) fit; the others are listed by name, with a note.
const std::size_t viewValueBudget = std::size_t{32} << 20;

struct ViewRequest {
    std::vector<const SMPFile*> files;
    std::vector<std::string> fileNames;  // as shown, one per file; a refusal names one of them
    std::vector<const SurfaceMesh*> meshes;
    std::vector<std::string> meshNames;  // as shown, one per mesh
    std::vector<int> maps;  // positions from 0, each within every file's maps, in the order shown; empty: all
};

// Whether the meshes fit the files: none, one of every file's vertex count,
// or two whose counts add up to it (the first mesh takes the first values).
// A refusal names the first file that they do not fit.
SMPResult checkViewMeshes(const ViewRequest& request);

// Writes the page under output, complete or not at all, as the conversions
// write their files; the meshes are checked first.
SMPResult writeViewPage(const ViewRequest& request, const std::string& output, const SMPContext& context);

#endif
