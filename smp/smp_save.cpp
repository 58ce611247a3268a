#include "smp/smp_save.h"

SaveOptions smpSaveOptions;

namespace {

// The folder part of a path, through its last separator. A drive prefix
// such as "C:" counts as well, so a temporary file made from this prefix
// always lands in the folder of the path itself.
std::string folderOf(const std::string& path) {
    std::size_t end = path.find_last_of("/\\:");
    return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

}  // namespace

SMPOutput::~SMPOutput() {
    file_.reset();
    if (created_ && !committed_) smpFileCalls.remove(temporary_.c_str());
}

void SMPOutput::fail(SMPFailureKind kind) {
    if (ok_) failure_ = kind;
    ok_ = false;
}

bool SMPOutput::begin(const std::string& name, const SaveOptions& options) {
    name_ = name;
    options_ = options;
    ok_ = true;
    if (!smpFileCalls.findTarget(name, target_)) {
        fail(SMPFailureKind::cannotWrite);
        return false;
    }
    if (!options.replaceExisting) {
        // Anything at the name is taken, a link too (then the target found
        // is another name), even one that leads nowhere. The content goes
        // to the name itself.
        if (target_.exists || target_.file != name) {
            fail(SMPFailureKind::nameTaken);
            return false;
        }
    } else if (target_.exists && (!target_.writable || !target_.regular)) {
        fail(SMPFailureKind::targetNotWritable);
        return false;
    }
    file_.reset(smpFileCalls.createTemporary(folderOf(target_.file), temporary_));
    created_ = file_ != nullptr;
    if (!created_) fail(SMPFailureKind::cannotWrite);
    return ok_;
}

void SMPOutput::write(const void* from, std::size_t count) {
    if (!ok_ || count == 0) return;
    if (smpFileCalls.write(from, 1, count, file_.get()) != count) return fail(SMPFailureKind::cannotWrite);
    written_ += count;
}

bool SMPOutput::complete() {
    if (!ok_) return false;
    // The size is asked only once the stream has handed over all it holds.
    if (!smpFileCalls.flush(file_.get(), false) ||
        smpFileCalls.size(file_.get()) != static_cast<std::int64_t>(written_) ||
        (options_.flushToDisk && !smpFileCalls.flush(file_.get(), true)))
        fail(SMPFailureKind::cannotWrite);
    // Closed whatever happened; a close that fails is a failed write too.
    if (smpFileCalls.close(file_.release()) != 0) fail(SMPFailureKind::cannotWrite);
    completed_ = ok_;
    return ok_;
}

bool SMPOutput::commit() {
    if (!ok_ || !completed_) return false;
    if (options_.replaceExisting) {
        if (target_.exists && !smpFileCalls.keepAttributes(temporary_.c_str(), target_.file.c_str()))
            fail(SMPFailureKind::cannotWrite);
        else if (!smpFileCalls.moveOver(temporary_.c_str(), target_.file.c_str()))
            fail(SMPFailureKind::cannotWrite);
    } else {
        switch (smpFileCalls.moveToNewName(temporary_.c_str(), name_.c_str())) {
        case MoveResult::moved:
            break;
        case MoveResult::targetExists:
            fail(SMPFailureKind::nameTaken);
            break;
        case MoveResult::failed:
            fail(SMPFailureKind::cannotWrite);
            break;
        }
    }
    if (!ok_) return false;
    committed_ = true;
    // The file is complete under its name by now: a folder that cannot be
    // flushed leaves the save as it is rather than report a file that
    // exists as not saved.
    if (options_.flushToDisk) smpFileCalls.flushFolder(folderOf(target_.file));
    return true;
}

bool commitAll(std::initializer_list<SMPOutput*> outputs) {
    for (SMPOutput* output : outputs)
        if (!output->complete()) return false;
    for (SMPOutput* output : outputs)
        if (!output->commit()) return false;
    return true;
}
