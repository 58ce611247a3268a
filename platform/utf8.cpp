/*
 * Reads UTF-8 one code point at a time and, on Windows, turns UTF-16 into UTF-8. A successful read
 * moves the caller's position past the sequence; a failed one leaves position and point unchanged,
 * so a caller that goes on must advance by itself.
 */
#include "platform/utf8.h"

bool readCodePoint(const std::string& text, std::size_t& at, unsigned long& point) {
    if (at >= text.size()) return false;
    const auto lead = static_cast<unsigned char>(text[at]);
    // 4 marks a byte that cannot lead: a continuation byte, C0 or C1 (only overlong forms), or F5
    // and above (past 0x10FFFF).
    const std::size_t more = lead < 0x80 ? 0 : lead >= 0xC2 && lead < 0xE0 ? 1 : lead >= 0xE0 && lead < 0xF0 ? 2
                             : lead >= 0xF0 && lead < 0xF5 ? 3 : 4;
    if (more == 4 || text.size() - at <= more) return false;
    // The mask keeps the lead's payload bits: E2 82 AC starts with 2, then becomes 0x82 and
    // 0x20AC.
    unsigned long value = more == 0 ? lead : lead & (0x3Fu >> more);
    for (std::size_t k = 1; k <= more; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return false;
        value = value << 6 | (next & 0x3F);
    }
    // Refuses overlong forms that the lead alone does not show, such as E0 80 80.
    if ((more == 2 && value < 0x800) || (more == 3 && (value < 0x10000 || value > 0x10FFFF))) return false;
    point = value;
    at += more + 1;
    return true;
}

#if defined(_WIN32)
std::string utf8FromWide(const wchar_t* text) {
    std::string result;
    for (; *text; ++text) {
        unsigned long point = static_cast<unsigned short>(*text);
        // At the last unit this reads the terminator, which pairs with nothing.
        const unsigned long next = static_cast<unsigned short>(text[1]);
        if (point >= 0xD800 && point < 0xDC00 && next >= 0xDC00 && next < 0xE000) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            point = 0x10000 + ((point - 0xD800) << 10) + (next - 0xDC00);
            ++text;
        }
        if (point < 0x80) {
            result += static_cast<char>(point);
        } else if (point < 0x800) {
            result += static_cast<char>(0xC0 | point >> 6);
            result += static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            result += static_cast<char>(0xE0 | point >> 12);
            result += static_cast<char>(0x80 | (point >> 6 & 0x3F));
            result += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            result += static_cast<char>(0xF0 | point >> 18);
            result += static_cast<char>(0x80 | (point >> 12 & 0x3F));
            result += static_cast<char>(0x80 | (point >> 6 & 0x3F));
            result += static_cast<char>(0x80 | (point & 0x3F));
        }
    }
    return result;
}
#endif
