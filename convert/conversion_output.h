// The conversions' outputs: a file saved through an SMPOutput (smp/smp_save.h)
// under the name given, written in pieces through a buffer, and its failure
// naming that name: the caller's, which outlives the output and its results.
#ifndef TESSAWELD_CONVERT_CONVERSION_OUTPUT_H
#define TESSAWELD_CONVERT_CONVERSION_OUTPUT_H

#include <string>

#include "convert/conversion.h"
#include "smp/smp_save.h"

class ConversionOutput {
public:
    ConversionOutput(const std::string& name, const SMPContext& context);
    bool begin();
    void put(const std::string& text) { put(text.data(), text.size()); }
    void put(const char* text) { put(text, std::char_traits<char>::length(text)); }
    void put(const void* bytes, std::size_t count);
    // Writes what the buffer holds, then saves the file: its result.
    SMPResult finish();
    // The result of a save that failed at begin.
    SMPResult failure() const;

private:
    void flush();
    const std::string& name_;
    const SMPContext& context_;
    SMPOutput output_;
    std::string buffer_;
};

#endif
