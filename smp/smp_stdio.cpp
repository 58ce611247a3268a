#include "smp/smp_stdio.h"

MoveResult moveReplacing(const char* from, const char* to) {
    return replaceFile(from, to) ? MoveResult::moved : MoveResult::failed;
}
