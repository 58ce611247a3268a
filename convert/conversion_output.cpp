/*
 * Gathers small pieces in a 1 MiB buffer and hands them to the SMPOutput in order. Call begin
 * first, then put as often as needed, then finish; put reports no failure, so the outcome is known
 * from finish.
 */
#include "convert/conversion_output.h"

#include "convert/conversion_failure.h"

namespace {

const std::size_t bufferBytes = std::size_t{1} << 20;

}  // namespace

ConversionOutput::ConversionOutput(const std::string& name, const SMPContext& context)
    : name_(name), context_(context), output_(context.files) {}

bool ConversionOutput::begin() {
    buffer_.reserve(bufferBytes);
    return bool(output_.begin(name_, context_.save));
}

void ConversionOutput::put(const void* bytes, std::size_t count) {
    // A piece as large as the buffer skips it, but what is held goes out first to keep the bytes
    // in order.
    if (count >= bufferBytes) {
        flush();
        output_.write(bytes, count);
        return;
    }
    // Flushing before the append keeps the buffer within its reserved size.
    if (buffer_.size() + count > bufferBytes) flush();
    buffer_.append(static_cast<const char*>(bytes), count);
}

void ConversionOutput::flush() {
    if (!buffer_.empty()) output_.write(buffer_.data(), buffer_.size());
    buffer_.clear();
}

SMPResult ConversionOutput::finish() {
    flush();
    return naming(output_.finish(), name_.c_str());
}

SMPResult ConversionOutput::failure() const {
    // The output's own name goes with it.
    return naming(output_.result(), name_.c_str());
}
