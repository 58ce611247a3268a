#include "smp/smp_stdio.h"

#include "platform/files.h"

SMPFileCalls smpFileCalls = {
    openFile,     createTempFile, std::fgetc,         std::fread,  std::fwrite, std::fclose,
    openFileSize, findSaveTarget, keepFileAttributes, replaceFile, removeFile,
};
