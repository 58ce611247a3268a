// The names of CIFTI-2 dense-scalar files that the writer and the reader
// share.
#ifndef TESSAWELD_CONVERT_CIFTI_NAMES_H
#define TESSAWELD_CONVERT_CIFTI_NAMES_H

const char ciftiScalarsType[] = "CIFTI_INDEX_TYPE_SCALARS";
const char ciftiBrainModelsType[] = "CIFTI_INDEX_TYPE_BRAIN_MODELS";
const char ciftiSurfaceModel[] = "CIFTI_MODEL_TYPE_SURFACE";
// The intent of a dense-scalar file, and its name in the header.
const int ciftiDenseScalarIntent = 3006;
const char ciftiDenseScalarIntentName[] = "ConnDenseScalar";
// The extension code of the CIFTI XML.
const int ciftiExtensionCode = 32;

#endif
