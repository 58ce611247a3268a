#include "platform/utf8.h"

// The lead byte fixes the length and each continuation byte adds six bits; at and point are
// written only after the last check.
bool readCodePoint(const std::string& text, std::size_t& at, unsigned long& point) {
    if (at >= text.size()) return false;
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t more = lead < 0x80 ? 0 : lead >= 0xC2 && lead < 0xE0 ? 1 : lead >= 0xE0 && lead < 0xF0 ? 2
                             : lead >= 0xF0 && lead < 0xF5 ? 3 : 4;
    if (more == 4 || text.size() - at <= more) return false;
    // The mask keeps the lead's payload: E2 82 AC starts as 2, then becomes 0x82 and 0x20AC.
    unsigned long value = more == 0 ? lead : lead & (0x3Fu >> more);
    for (std::size_t k = 1; k <= more; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return false;
        value = value << 6 | (next & 0x3F);
    }
    // Two-byte forms need no test, as leads C0 and C1 were refused above.
    if ((more == 2 && value < 0x800) || (more == 3 && (value < 0x10000 || value > 0x10FFFF))) return false;
    point = value;
    at += more + 1;
    return true;
}
