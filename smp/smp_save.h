// Saving a file so that no failure leaves a lost, mixed or half-written one:
// the content goes to a new temporary file beside the file it is to replace,
// and only once every byte of it is known to be in that file is it moved to
// the name, in one step. Until then whatever had the name stays as it was.
//
// A save to one name, with the file calls and the options of a context:
//
//     SMPOutput output(context.files);
//     if (output.begin(name, context.save)) output.write(bytes, count);  // as often as needed
//     const SMPResult saved = output.finish();  // its failure says what went wrong, if anything
//
// Several outputs that belong together each begin and write, and are moved
// to their names by commitAll only when every one of them is complete, so
// that a failure of one leaves none of them. An output that is not committed
// removes its temporary file when it goes away.
//
// What a save replaces: a file this process may write, only a regular file
// (never a folder, a device, a FIFO or a socket, nor one that a link leads
// to), and with replaceExisting off nothing at all.
#ifndef TESSAWELD_SMP_SMP_SAVE_H
#define TESSAWELD_SMP_SMP_SAVE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "smp/smp_failure.h"
#include "smp/smp_stdio.h"

struct SaveOptions {
    // On: a file at the name is replaced, and a symbolic link there stays a
    // link while the file it leads to gets the content. Off: nothing that
    // has the name by the final move is replaced or written through; the
    // move is made on the name itself and fails on anything there.
    bool replaceExisting = true;
    // On: the content is flushed to the disk before the move, and on POSIX
    // the folder after it, so that the replace survives a power cut. Off:
    // the content is handed to the system only, and its size still checked.
    // Off by default: the flush costs more than the merge itself (see the
    // README on how a merged file is saved).
    bool flushToDisk = false;
    // On: the temporary file's size must be the bytes written. Off only for
    // an output that is no file of its own (a stream written directly, made
    // the temporary file by the file calls), whose size says nothing.
    bool checkSize = true;
};

class SMPOutput {
public:
    // Every step goes through calls, which must outlive the output: so it
    // cannot be made from a temporary.
    explicit SMPOutput(const SMPFileCalls& calls);
    explicit SMPOutput(const SMPFileCalls&& calls) = delete;
    ~SMPOutput();
    SMPOutput(const SMPOutput&) = delete;
    SMPOutput& operator=(const SMPOutput&) = delete;

    // Finds what a save to name writes, refuses what it may not replace, and
    // makes the temporary file beside it.
    SMPResult begin(const std::string& name, const SaveOptions& options);
    // Appends count bytes; after the first failure nothing more is written.
    void write(const void* from, std::size_t count) {
        if (count < gathered_.size() - held_ && ok_) {
            std::memcpy(gathered_.data() + held_, from, count);
            held_ += count;
            return;
        }
        writeOn(from, count);
    }
    // From now on writes are gathered in a buffer of bytes of the output's
    // own, handed on when it is full and when the output completes, so that
    // the system sees few large writes: for outputs written in many small
    // pieces. A write failure is then found when the buffer is handed on.
    void gatherWrites(std::size_t bytes);
    // The free part of the buffer of gatherWrites, the buffer handed on
    // first when it is full: count bytes may be put at the place returned
    // (null, count 0, after a failure or without a buffer), and then
    // appended with filled. For reading straight into the output.
    unsigned char* room(std::size_t& count);
    void filled(std::size_t count);

    // Marks the content as not to be saved (a record that cannot be laid
    // out): the output fails as a failed write.
    void fail() { fail(SMPFailureKind::cannotWrite, false); }
    bool ok() const { return ok_; }

    // Makes the content safe in the temporary file and closes it: the
    // stream flushed, the file's size as the system reports it from the
    // handle checked against the bytes written (a disk that takes fewer
    // while saying it took them all fails here), and with flushToDisk the
    // file flushed to the disk.
    SMPResult complete();
    // Moves the completed temporary file to the name, with what belongs to
    // the file it replaces. On failure the temporary file is removed when
    // the output goes away.
    SMPResult commit();
    // complete, then commit.
    SMPResult finish();

    // What kept the output from being saved, once a step failed: cannotWrite,
    // targetNotWritable or targetExists, with the name and the system's error
    // of the call that failed, 0 where none did. Never reported: the caller
    // tells of it.
    SMPResult result() const;
    // The name the content is saved under.
    const std::string& name() const { return name_; }

private:
    // The first failure is kept, with the system's error when withError.
    void fail(SMPFailureKind kind, bool withError);
    // write, where the buffer does not take count bytes as they come.
    void writeOn(const void* from, std::size_t count);
    // Writes count bytes to the file, counted in written_.
    void put(const void* from, std::size_t count);
    // Hands what the buffer of gatherWrites holds to the file.
    void handOn();

    const SMPFileCalls& calls_;
    std::string name_;
    SaveOptions options_;
    SaveTarget target_;
    std::string temporary_;
    SMPFileHandle file_;
    std::uint64_t written_ = 0;
    bool ok_ = false;
    std::vector<unsigned char> gathered_;  // the buffer of gatherWrites
    std::size_t held_ = 0;                 // the bytes it holds
    bool created_ = false;
    bool completed_ = false;
    bool committed_ = false;
    SMPFailureKind failure_ = SMPFailureKind::cannotWrite;
    int systemError_ = 0;
};

// Completes every output, and only when all of them are complete commits
// them, in order. The failure of the first that fails; the ones not
// committed leave nothing behind. (A commit that fails after others
// succeeded cannot take those back.)
SMPResult commitAll(const std::vector<SMPOutput*>& outputs);

#endif
