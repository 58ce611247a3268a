// TEMPORARY, until the GIFTI reader reads a ForeignInput itself (it is being
// rewritten to): the GIFTI import of an input through the reader by name.
// A regular file is read by its name; a stream is first copied to a
// temporary file. Delete this file when that reader lands.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "convert/conversion.h"
#include "convert/conversion_failure.h"
#include "convert/foreign_input.h"
#include "platform/files.h"

SMPResult importGifti(ForeignInput& input, const ImportOptions& options, SMPFile& record, ImportNotes&) {
    if (input.size() >= 0) return importGifti(input.path(), options.fields, record);
    const char* folder = std::getenv("TMPDIR");
    std::string name;
    std::FILE* copy = createTempFile(std::string(folder && *folder ? folder : "/tmp") + "/", name);
    if (!copy) return conversionFailure(SMPFailureKind::cannotOpen, input.path().c_str(), SMPOperation::reading, errno);
    char buffer[65536];
    bool written = true;
    for (std::size_t got; (got = input.read(buffer, sizeof buffer)) > 0;)
        written = written && std::fwrite(buffer, 1, got, copy) == got;
    written = std::fclose(copy) == 0 && written;
    SMPResult result = input.failed() ? input.readFailure()
                       : written      ? naming(importGifti(name, options.fields, record), input.path().c_str())
                                      : conversionFailure(SMPFailureKind::cannotWrite, input.path().c_str(),
                                                          SMPOperation::reading);
    removeFile(name.c_str());
    return result;
}
