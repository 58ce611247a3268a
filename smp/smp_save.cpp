#include "smp/smp_save.h"

#include <cstring>

#include "platform/paths.h"

SMPOutput::SMPOutput(const SMPFileCalls& calls) : calls_(calls), file_(nullptr, SMPFileCloser{calls.close}) {}

SMPOutput::~SMPOutput() {
    file_.reset();
    if (created_ && !committed_) calls_.remove(temporary_.c_str());
}

void SMPOutput::fail(SMPFailureKind kind, bool withError) {
    if (ok_) {
        failure_ = kind;
        systemError_ = withError ? calls_.lastError() : 0;
    }
    ok_ = false;
}

SMPResult SMPOutput::result() const {
    if (ok_) return SMPResult();
    return SMPResult({failure_, name_.c_str(), SMPOperation::writing, systemError_}, false);
}

SMPResult SMPOutput::finish() {
    const SMPResult completed = complete();
    return completed ? commit() : completed;
}

SMPResult SMPOutput::begin(const std::string& name, const SaveOptions& options) {
    name_ = name;
    options_ = options;
    ok_ = true;
    if (!calls_.findTarget(name, target_)) {
        fail(SMPFailureKind::cannotWrite, true);
        return result();
    }
    if (!options.replaceExisting) {
        // Anything at the name is taken, a link too (then the target found
        // is another name), even one that leads nowhere. The content goes
        // to the name itself.
        if (target_.exists || target_.file != name) {
            fail(SMPFailureKind::targetExists, false);
            return result();
        }
    } else if (target_.exists && !target_.writable) {
        fail(SMPFailureKind::targetNotWritable, true);
        return result();
    } else if (target_.exists && !target_.regular) {
        fail(SMPFailureKind::targetNotWritable, false);
        return result();
    }
    file_.reset(calls_.createTemporary(folderPart(target_.file), temporary_));
    created_ = file_ != nullptr;
    if (!created_) fail(SMPFailureKind::cannotWrite, true);
    return result();
}

void SMPOutput::put(const void* from, std::size_t count) {
    if (!ok_ || count == 0) return;
    if (calls_.write(from, 1, count, file_.get()) != count) return fail(SMPFailureKind::cannotWrite, true);
    written_ += count;
}

void SMPOutput::handOn() {
    const std::size_t held = held_;
    held_ = 0;
    put(gathered_.data(), held);
}

void SMPOutput::gatherWrites(std::size_t bytes) {
    handOn();
    gathered_.assign(bytes, 0);
}

void SMPOutput::writeOn(const void* from, std::size_t count) {
    if (!ok_ || count == 0) return;
    if (gathered_.empty()) return put(from, count);
    if (count > gathered_.size() - held_) {
        handOn();
        // What fills the buffer on its own goes on at once.
        if (count >= gathered_.size()) return put(from, count);
    }
    std::memcpy(gathered_.data() + held_, from, count);
    held_ += count;
}

unsigned char* SMPOutput::room(std::size_t& count) {
    if (held_ == gathered_.size()) handOn();
    count = ok_ ? gathered_.size() - held_ : 0;
    return count ? gathered_.data() + held_ : nullptr;
}

void SMPOutput::filled(std::size_t count) {
    held_ += count;
}

SMPResult SMPOutput::complete() {
    handOn();
    if (!ok_) return result();
    // The size is asked only once the stream has handed over all it holds.
    // A size that differs from the bytes written comes of no failed call.
    if (!calls_.flush(file_.get(), false))
        fail(SMPFailureKind::cannotWrite, true);
    else if (options_.checkSize && calls_.size(file_.get()) != static_cast<std::int64_t>(written_))
        fail(SMPFailureKind::cannotWrite, false);
    else if (options_.flushToDisk && !calls_.flush(file_.get(), true))
        fail(SMPFailureKind::cannotWrite, true);
    // Closed whatever happened; a close that fails is a failed write too.
    if (calls_.close(file_.release()) != 0) fail(SMPFailureKind::cannotWrite, true);
    completed_ = ok_;
    return result();
}

SMPResult SMPOutput::commit() {
    // Not completed: nothing to move.
    if (ok_ && !completed_)
        return SMPResult({SMPFailureKind::cannotWrite, name_.c_str(), SMPOperation::writing}, false);
    if (!ok_) return result();
    if (options_.replaceExisting && target_.exists &&
        !calls_.keepAttributes(temporary_.c_str(), target_.file.c_str())) {
        fail(SMPFailureKind::cannotWrite, true);
        return result();
    }
    // A save that replaces nothing moves onto the name itself, never where
    // a link there leads.
    const MoveResult moved = options_.replaceExisting
                                 ? calls_.moveOver(temporary_.c_str(), target_.file.c_str())
                                 : calls_.moveNoReplace(temporary_.c_str(), name_.c_str());
    if (moved == MoveResult::targetExists) fail(SMPFailureKind::targetExists, false);
    if (moved == MoveResult::failed) fail(SMPFailureKind::cannotWrite, true);
    if (!ok_) return result();
    committed_ = true;
    // The file is complete under its name by now: a folder that cannot be
    // flushed leaves the save as it is rather than report a file that
    // exists as not saved.
    if (options_.flushToDisk) calls_.flushFolder(folderPart(target_.file));
    return result();
}

SMPResult commitAll(const std::vector<SMPOutput*>& outputs) {
    for (SMPOutput* output : outputs)
        if (const SMPResult completed = output->complete(); !completed) return completed;
    for (SMPOutput* output : outputs)
        if (const SMPResult committed = output->commit(); !committed) return committed;
    return SMPResult();
}
