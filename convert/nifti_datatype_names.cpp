// The names of the NIfTI datatypes (convert/nifti2_header.h), and under the
// NIfTI library's name the one function of it that giftiio calls, to name a
// datatype in its messages, so that no NIfTI library is linked for it. In an
// archive of its own, linked after giftiio's; the Python module's giftiio,
// loaded from the system, brings its own.
#include "convert/nifti2_header.h"

const char* niftiDatatypeName(int code) {
    static const struct {
        int code;
        const char* name;
    } names[] = {{0, "DT_NONE"},
                 {1, "DT_BINARY"},
                 {2, "NIFTI_TYPE_UINT8"},
                 {4, "NIFTI_TYPE_INT16"},
                 {8, "NIFTI_TYPE_INT32"},
                 {16, "NIFTI_TYPE_FLOAT32"},
                 {32, "NIFTI_TYPE_COMPLEX64"},
                 {64, "NIFTI_TYPE_FLOAT64"},
                 {128, "NIFTI_TYPE_RGB24"},
                 {256, "NIFTI_TYPE_INT8"},
                 {512, "NIFTI_TYPE_UINT16"},
                 {768, "NIFTI_TYPE_UINT32"},
                 {1024, "NIFTI_TYPE_INT64"},
                 {1280, "NIFTI_TYPE_UINT64"},
                 {1536, "NIFTI_TYPE_FLOAT128"},
                 {1792, "NIFTI_TYPE_COMPLEX128"},
                 {2048, "NIFTI_TYPE_COMPLEX256"},
                 {2304, "NIFTI_TYPE_RGBA32"}};
    for (const auto& name : names)
        if (name.code == code) return name.name;
    return "DT_UNKNOWN";
}

extern "C" char const* nifti_datatype_to_string(int code) {
    return niftiDatatypeName(code);
}
