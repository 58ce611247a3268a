// A surface mesh read from a GIFTI surface file (.surf.gii): its vertices'
// coordinates (a NIFTI_INTENT_POINTSET array) and its triangles (a
// NIFTI_INTENT_TRIANGLE array), for the view's page.
#ifndef TESSAWELD_CONVERT_SURFACE_MESH_H
#define TESSAWELD_CONVERT_SURFACE_MESH_H

#include <cstdint>
#include <string>
#include <vector>

#include "smp/smp_context.h"
#include "smp/smp_failure.h"

struct SurfaceMesh {
    std::vector<float> points;            // x, y, z of each vertex
    std::vector<std::uint32_t> triangles;  // three vertex indices each
    std::string structure;                // its AnatomicalStructurePrimary entry, or ""
    std::size_t vertexCount() const { return points.size() / 3; }
};

// Reads the GIFTI surface file at path (which outlives the result): the
// first POINTSET array (32- or 64-bit floats, n x 3) and the first TRIANGLE
// array (32-bit whole numbers, m x 3, each below n), in any of GIFTI's
// inline encodings. A file without both, or whose triangles name vertices it
// has not, is refused (notConverted, badMesh) with a sentence.
SMPResult readSurfaceMesh(const std::string& path, const SMPContext& context, SurfaceMesh& mesh);

#endif
