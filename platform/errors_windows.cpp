/*
 * Fetches the calling thread's last error and has Windows word it, trimming the end.
 */
#include "platform/errors.h"

#include <windows.h>

int lastSystemError() {
    return static_cast<int>(GetLastError());
}

std::string systemErrorText(int error) {
    char text[512] = "";
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ' ||
                          text[length - 1] == '.'))
        text[--length] = '\0';
    // Also reached when trimming left nothing; the cast prints a negative code as unsigned, -1 as
    // 4294967295.
    if (length == 0) return "error " + std::to_string(static_cast<unsigned long>(error));
    return std::string(text, length);
}
