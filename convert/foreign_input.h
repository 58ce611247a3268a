// The input of an import, read once, front to back, through the file calls
// of the context it is read in: a file, a pipe or standard input alike. Its
// first bytes tell its format (foreignFormatOf); they are kept, and read
// again by the reader of that format, so nothing is opened twice and
// nothing is sought in.
#ifndef TESSAWELD_CONVERT_FOREIGN_INPUT_H
#define TESSAWELD_CONVERT_FOREIGN_INPUT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "smp/smp_context.h"
#include "smp/smp_stdio.h"

enum class ForeignFormat { gifti, nifti2, nifti1, xml, other };

// The format of a file that begins with start (up to foreignStartBytes of
// it; fewer only for a shorter file).
ForeignFormat foreignFormatOf(const std::string& start);

// How many first bytes tell the format: a NIfTI-1 header's magic is at
// byte 344, and a GIFTI document's root element follows its declaration
// and document type.
const std::size_t foreignStartBytes = 4096;

class ForeignInput {
public:
    // path as the caller passed it in, which outlives the input: failures
    // name it.
    ForeignInput(const std::string& path, const SMPContext& context);
    ForeignInput(const ForeignInput&) = delete;
    ForeignInput& operator=(const ForeignInput&) = delete;

    // Opens the input and reads its first bytes; the failure (cannotOpen,
    // fileError with the system's error) if either fails.
    SMPResult open();

    // The first bytes, as open read them.
    const std::string& start() const { return start_; }
    ForeignFormat format() const { return foreignFormatOf(start_); }

    // Reads up to count bytes, those of start() first: the number read, 0
    // at the end. A failed read gives 0 too, with failed() set.
    std::size_t read(void* to, std::size_t count);
    bool failed() const { return failed_; }
    // The read failure as a result: fileError with the system's error.
    SMPResult readFailure() const;

    // Whether the input is a regular file, and its size; -1 for a stream.
    std::int64_t size() const { return size_; }

    const std::string& path() const { return path_; }
    const SMPContext& context() const { return context_; }

private:
    const std::string& path_;
    const SMPContext& context_;
    SMPFileHandle file_;
    std::string start_;
    std::size_t startTaken_ = 0;
    std::int64_t size_ = -1;
    bool failed_ = false;
    int error_ = 0;
};

#endif
