// The GIFTI library's functions that the conversions call, forwarded to the
// system's libgiftiio (convert/format_libraries.h).
extern "C" {
#include <gifti_io.h>
}

#include "convert/format_libraries.h"

namespace {

// The library is loaded at the first call, and the outcome, a failure too, is kept for the life of
// the process. A forwarder added below needs its name in this list, or its first call ends in the
// abort of FormatLibrary::function().
const FormatLibrary& gifti() {
    static const FormatLibrary library(
        "the GIFTI library", "libgiftiio.so.0", "Debian's libgiftiio0",
        {"gifti_datatype2str", "gifti_free_image", "gifti_get_meta_value", "gifti_read_extern_DA_data",
         "gifti_read_image", "gifti_set_b64_check", "gifti_set_verb", "gifti_set_xml_buf_size", "gifti_strdup",
         "gxml_set_dstore", "gxml_set_verb"});
    return library;
}

// The forwarders pass the decltype of the header's declaration, so the compiler checks their
// arguments against it. The name is looked up again at each call.
template <class Declared>
Declared* function(const char* name) {
    return formatFunction<Declared>(gifti(), name);
}

}  // namespace

// Has to be asked, and to say yes, before a forwarder is called, since the forwarders have no way
// to report a failed load.
bool giftiLibraryReady(std::string& why) {
    return gifti().ready(why);
}

// In this and the forwarders below, decltype names the header's declaration, while the string
// finds the system library's function.
char* gifti_datatype2str(int type) {
    return function<decltype(gifti_datatype2str)>("gifti_datatype2str")(type);
}

int gifti_free_image(gifti_image* image) {
    return function<decltype(gifti_free_image)>("gifti_free_image")(image);
}

char* gifti_get_meta_value(const nvpairs* pairs, const char* name) {
    return function<decltype(gifti_get_meta_value)>("gifti_get_meta_value")(pairs, name);
}

int gifti_read_extern_DA_data(giiDataArray* array) {
    return function<decltype(gifti_read_extern_DA_data)>("gifti_read_extern_DA_data")(array);
}

gifti_image* gifti_read_image(const char* name, int readData) {
    return function<decltype(gifti_read_image)>("gifti_read_image")(name, readData);
}

int gifti_set_b64_check(int level) {
    return function<decltype(gifti_set_b64_check)>("gifti_set_b64_check")(level);
}

int gifti_set_verb(int level) {
    return function<decltype(gifti_set_verb)>("gifti_set_verb")(level);
}

int gifti_set_xml_buf_size(int size) {
    return function<decltype(gifti_set_xml_buf_size)>("gifti_set_xml_buf_size")(size);
}

char* gifti_strdup(const char* text) {
    return function<decltype(gifti_strdup)>("gifti_strdup")(text);
}

int gxml_set_dstore(int value) {
    return function<decltype(gxml_set_dstore)>("gxml_set_dstore")(value);
}

int gxml_set_verb(int value) {
    return function<decltype(gxml_set_verb)>("gxml_set_verb")(value);
}
