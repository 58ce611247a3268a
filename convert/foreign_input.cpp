/*
 * Tells a file's format from its first bytes and then serves the whole file as one forward read.
 * open must come first: it fills start_, from which format works. read hands those bytes out
 * again, with startTaken_ as its place in them, before it goes on in the file. A failure in either
 * sets failed_ and error_, which readFailure turns into a result.
 */
#include "convert/foreign_input.h"

#include <algorithm>
#include <cstring>

#include "convert/conversion_failure.h"

ForeignFormat foreignFormatOf(const std::string& start) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(start.data());
    // NIfTI-2: the header's size, 540, in either byte order, and its magic
    // "n+2" at byte 4.
    if (start.size() >= 8 && std::memcmp(start.data() + 4, "n+2", 3) == 0 &&
        ((bytes[0] == 0x1C && bytes[1] == 2 && !bytes[2] && !bytes[3]) ||
         (!bytes[0] && !bytes[1] && bytes[2] == 2 && bytes[3] == 0x1C)))
        return ForeignFormat::nifti2;
    // The magic ends at byte 347, but a whole header of 348 bytes is asked for, so a shorter start
    // is not taken for NIfTI-1.
    if (start.size() >= 348 &&
        (std::memcmp(start.data() + 344, "n+1", 3) == 0 || std::memcmp(start.data() + 344, "ni1", 3) == 0))
        return ForeignFormat::nifti1;
    // XML: a declaration, or an element, after an optional byte-order mark
    // and white space; GIFTI when its root element is <GIFTI.
    std::size_t at = start.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    at = start.find_first_not_of(" \t\r\n", at);
    if (at == std::string::npos || start[at] != '<') return ForeignFormat::other;
    // Steps over comments, declarations and the document type to reach the root element. When the
    // start ends before that, the file is called XML, as its root is not known.
    for (;;) {
        // Comments are tested before "<!", which they begin with too: a comment may hold a '>'
        // that does not end it.
        if (start.compare(at, 4, "<!--") == 0) {
            at = start.find("-->", at);
            if (at == std::string::npos) return ForeignFormat::xml;
            at += 3;
        } else if (start.compare(at, 2, "<?") == 0 || start.compare(at, 2, "<!") == 0) {
            at = start.find('>', at);
            if (at == std::string::npos) return ForeignFormat::xml;
            ++at;
        } else {
            break;
        }
        at = start.find_first_not_of(" \t\r\n", at);
        if (at == std::string::npos) return ForeignFormat::xml;
    }
    // The name must end after "<GIFTI", by a space, '>' or '/', or by the end of the start, so
    // that <GIFTIX> stays plain XML.
    if (start.compare(at, 6, "<GIFTI") == 0 &&
        (at + 6 == start.size() || std::strchr(" \t\r\n>/", start[at + 6]) != nullptr))
        return ForeignFormat::gifti;
    return start[at] == '<' ? ForeignFormat::xml : ForeignFormat::other;
}

ForeignInput::ForeignInput(const std::string& path, const SMPContext& context)
    : path_(path), context_(context), file_(nullptr, SMPFileCloser{context.files.close}) {}

SMPResult ForeignInput::open() {
    file_.reset(context_.files.open(path_.c_str(), "rb"));
    if (!file_)
        return conversionFailure(SMPFailureKind::cannotOpen, path_.c_str(), SMPOperation::reading,
                                 context_.files.lastError());
    size_ = context_.files.size(file_.get());
    start_.resize(foreignStartBytes);
    std::size_t got = 0;
    // A pipe may give fewer bytes than asked for, so reading goes on until the start is full or a
    // read gives nothing.
    while (got < start_.size()) {
        const std::size_t piece = context_.files.read(&start_[got], 1, start_.size() - got, file_.get());
        if (piece == 0) break;
        got += piece;
    }
    start_.resize(got);
    // A read of 0 bytes means the end or an error; only this test tells them apart.
    if (context_.files.failed(file_.get())) {
        failed_ = true;
        error_ = context_.files.lastError();
        return readFailure();
    }
    return SMPResult();
}

// One call can cross from the kept bytes into the file: with 96 of them left and 200 asked for, it
// copies 96 and reads 104 from the file.
std::size_t ForeignInput::read(void* to, std::size_t count) {
    unsigned char* out = static_cast<unsigned char*>(to);
    std::size_t got = 0;
    if (startTaken_ < start_.size()) {
        got = std::min(count, start_.size() - startTaken_);
        std::memcpy(out, start_.data() + startTaken_, got);
        startTaken_ += got;
    }
    // After a failure the file is not read again, so error_ keeps the first error.
    if (got == count || failed_ || !file_) return got;
    const std::size_t piece = context_.files.read(out + got, 1, count - got, file_.get());
    if (piece == 0 && context_.files.failed(file_.get())) {
        failed_ = true;
        error_ = context_.files.lastError();
    }
    return got + piece;
}

SMPResult ForeignInput::readFailure() const {
    return conversionFailure(SMPFailureKind::fileError, path_.c_str(), SMPOperation::reading, error_);
}
