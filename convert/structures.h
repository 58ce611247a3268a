// The anatomical structures a surface map belongs to, by the names of
// Connectome Workbench: the GIFTI form (CortexLeft) that a GIFTI file's
// AnatomicalStructurePrimary holds, the upper-case form (CORTEX_LEFT), and
// the CIFTI form (CIFTI_STRUCTURE_CORTEX_LEFT) of a brain model.
#ifndef TESSAWELD_CONVERT_STRUCTURES_H
#define TESSAWELD_CONVERT_STRUCTURES_H

#include <string>
#include <vector>

#include "smp/smp_failure.h"
#include "smp/smp_file.h"

// The upper-case name of the structure named in any of the three forms,
// "" when it is none.
std::string structureNamed(const std::string& name);

// The GIFTI and CIFTI forms of an upper-case name.
std::string giftiStructureName(const std::string& upper);
std::string ciftiStructureName(const std::string& upper);

// The hemisphere that an SMP file's surface file name names without doubt,
// in the GIFTI form: CortexLeft or CortexRight, "" for neither. The name's
// last component (after the last slash or backslash), without its
// extension, is cut into tokens at every character that is neither a
// letter nor a digit; compared without regard to case, "lh" and "left"
// name the left hemisphere, "rh" and "right" the right one. Tokens of
// both, or of neither, name none: "lh.white.srf" and
// "sub01_Right_inflated.srf" name one, "LHinflated.srf" and
// "lh_rh_both.srf" none.
std::string surfaceHemisphere(const std::string& surfaceFileName);

// The structure an export gives the surface of record, and where it came
// from: the one given, when any (in the GIFTI form when it is one that
// Workbench knows, otherwise as given, for the writer to refuse), else the
// hemisphere that record's surface file name names; "" for none.
struct StructureChoice {
    std::string name;
    bool fromSurfaceName = false;
};
StructureChoice chooseStructure(const SMPFile& record, const std::string& given);

// That a surface file name names no hemisphere, as a clause of a sentence
// about its SMP file ("its surface file name 'x.srf' names no one
// hemisphere").
std::string noHemisphereSentence(const std::string& surfaceFileName);

// What a front end tells of a structure not given, one line without the
// file's name in front (the caller puts it there) and without the option
// that names one, which is the front end's to add: that the structure was
// taken from the surface file name, or, for a GIFTI export, that the file
// is written without one. "" for a structure given.
std::string structureNote(const SMPFile& record, const StructureChoice& choice);

// The structures of a CIFTI export's surface models, one for each record
// in turn (one record cut in two by cutSurfaces is given once, with cut):
// those given, one per surface model, or else each record's by
// chooseStructure. Refused as noStructure, naming that record's path, when
// a record's surface file name names no hemisphere, and as
// cutNeedsStructures for a cut without structures given: one surface file
// name cannot tell two hemispheres. Refused as badArguments, naming no
// file, for another number of structures given.
SMPResult ciftiStructures(const std::vector<const SMPFile*>& records, bool cut, const std::vector<std::string>& given,
                          std::vector<StructureChoice>& chosen);

#endif
