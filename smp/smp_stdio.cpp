#include "smp/smp_stdio.h"

MoveResult moveReplacing(const char* from, const char* to) {
    return replaceFile(from, to) ? MoveResult::moved : MoveResult::failed;
}

// Every input is read in binary, so the mode is always "rb".
std::FILE* openRegularInput(const char* path, const char*) {
    return openRegularFile(path);
}
