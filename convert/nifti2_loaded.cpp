// The NIfTI-2 library's functions that the conversions call, forwarded to
// the system's libnifti2 (convert/format_libraries.h).
#include <nifti2_io.h>

#include "convert/format_libraries.h"

namespace {

// Built on the first call and shared by the readiness check and the forwarders below. A function
// that gets a forwarder here needs its name in this list too.
const FormatLibrary& nifti2() {
    static const FormatLibrary library(
        "the NIfTI-2 library", "libnifti2.so.2", "Debian's libnifti2-2",
        {"nifti_add_extension", "nifti_convert_nim2n2hdr", "nifti_datatype_to_string", "nifti_image_free",
         "nifti_image_read", "nifti_make_new_nim", "nifti_read_n2_hdr", "nifti_set_debug_level",
         "nifti_short_order"});
    return library;
}

// Declared is a function type, taken by decltype from the header's declaration, so the pointer
// returned has exactly the signature that callers compile against. The name is plain text that the
// compiler cannot match to that type: the two must be kept equal by hand.
template <class Declared>
Declared* function(const char* name) {
    return formatFunction<Declared>(nifti2(), name);
}

}  // namespace

bool nifti2LibraryReady(std::string& why) {
    return nifti2().ready(why);
}

// Naming the function inside decltype does not call it, so there is no recursion: the call goes
// through the pointer that formatFunction returns. The other forwarders work the same way.
int nifti_add_extension(nifti_image* image, const char* data, int length, int code) {
    return function<decltype(nifti_add_extension)>("nifti_add_extension")(image, data, length, code);
}

int nifti_convert_nim2n2hdr(const nifti_image* image, nifti_2_header* header) {
    return function<decltype(nifti_convert_nim2n2hdr)>("nifti_convert_nim2n2hdr")(image, header);
}

const char* nifti_datatype_to_string(int type) {
    return function<decltype(nifti_datatype_to_string)>("nifti_datatype_to_string")(type);
}

void nifti_image_free(nifti_image* image) {
    function<decltype(nifti_image_free)>("nifti_image_free")(image);
}

nifti_image* nifti_image_read(const char* name, int readData) {
    return function<decltype(nifti_image_read)>("nifti_image_read")(name, readData);
}

nifti_image* nifti_make_new_nim(const int64_t dims[], int type, int fill) {
    return function<decltype(nifti_make_new_nim)>("nifti_make_new_nim")(dims, type, fill);
}

nifti_2_header* nifti_read_n2_hdr(const char* name, int* swapped, int check) {
    return function<decltype(nifti_read_n2_hdr)>("nifti_read_n2_hdr")(name, swapped, check);
}

void nifti_set_debug_level(int level) {
    function<decltype(nifti_set_debug_level)>("nifti_set_debug_level")(level);
}

int nifti_short_order() {
    return function<decltype(nifti_short_order)>("nifti_short_order")();
}
