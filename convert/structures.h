// The anatomical structures a surface map belongs to, by the names of
// Connectome Workbench: the GIFTI form (CortexLeft) that a GIFTI file's
// AnatomicalStructurePrimary holds, the upper-case form (CORTEX_LEFT), and
// the CIFTI form (CIFTI_STRUCTURE_CORTEX_LEFT) of a brain model.
#ifndef TESSAWELD_CONVERT_STRUCTURES_H
#define TESSAWELD_CONVERT_STRUCTURES_H

#include <string>

// The upper-case name of the structure named in any of the three forms,
// "" when it is none.
std::string structureNamed(const std::string& name);

// The GIFTI and CIFTI forms of an upper-case name.
std::string giftiStructureName(const std::string& upper);
std::string ciftiStructureName(const std::string& upper);

#endif
