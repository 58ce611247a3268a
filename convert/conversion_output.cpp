/*
 * Gathers small writes in a buffer of 1 MiB and passes them on to an SMPOutput. A caller runs
 * begin, then any number of puts, then finish; put returns nothing, so errors are reported only
 * through begin and finish. The failure of the save is translated into a ConversionResult.
 */
#include "convert/conversion_output.h"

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
    // A block this large skips the buffer, which must be flushed first to keep the bytes in order.
    if (count >= bufferBytes) {
        flush();
        output_.write(bytes, count);
        return;
    }
    if (buffer_.size() + count > bufferBytes) flush();
    buffer_.append(static_cast<const char*>(bytes), count);
}

void ConversionOutput::flush() {
    if (!buffer_.empty()) output_.write(buffer_.data(), buffer_.size());
    buffer_.clear();
}

ConversionResult ConversionOutput::finish() {
    flush();
    if (output_.finish()) return ConversionResult();
    return failure();
}

ConversionResult ConversionOutput::failure() const {
    ConversionResult result;
    const SMPFailure failed = output_.result().failure();
    switch (failed.kind) {
    case SMPFailureKind::targetNotWritable:
        result.kind = ConversionFailureKind::targetNotWritable;
        break;
    case SMPFailureKind::targetExists:
        result.kind = ConversionFailureKind::targetExists;
        break;
    // Anything else becomes cannotWrite, even a save that did not fail, so failure is meant for
    // use after one.
    default:
        result.kind = ConversionFailureKind::cannotWrite;
    }
    result.file = name_;
    result.systemError = failed.systemError;
    return result;
}
