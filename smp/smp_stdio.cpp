#include "smp/smp_stdio.h"

#include "platform/files.h"

SMPFileCalls smpFileCalls = {
    openFile,     createTempFile, std::fgetc,         std::fread,  std::fwrite, std::fclose,
    openFileSize, findSaveTarget, keepFileAttributes, replaceFile, removeFile,
};

namespace {

void printOnStandardOutput(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

}  // namespace

void (*printToStandardOutput)(const char* text) = printOnStandardOutput;
