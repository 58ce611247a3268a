#include "smp/smp_stdio.h"

#include "platform/files.h"

SMPFileCalls smpFileCalls = {
    std::fopen, createTempFile, std::fgetc, std::fread, std::fwrite,
    std::fclose, openFileSize, replaceFile, std::remove,
};

void printToStandardOutput(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}
