#include "smp/smp_stdio.h"

#include "platform/files.h"

namespace {

// Every input is read in binary, so the mode is always "rb".
std::FILE* openInput(const char* path, const char*) {
    return openRegularFile(path);
}

}  // namespace

SMPFileCalls smpFileCalls = {
    openInput,      createTempFile,     std::fgetc,  std::fread,    std::fwrite,  std::fclose, flushFile,
    openFileSize,   findSaveTarget,     keepFileAttributes, replaceFile, moveToNewName, flushFolder,
    removeFile,
};
