// Generalized UTF-8: UTF-8 that may also hold the surrogates U+D800 to
// U+DFFF, each encoded alone as any other code point, so that every
// sequence of 16-bit units (every Windows name) has an 8-bit form and back.
#ifndef TESSAWELD_PLATFORM_UTF8_H
#define TESSAWELD_PLATFORM_UTF8_H

#include <cstddef>
#include <string>

// Reads the code point that starts at text[at] into point and moves at past
// it. False, with at and point unchanged, when no code point in its
// shortest form starts there (a stray byte, a cut sequence, an overlong
// form, a value past U+10FFFF).
bool readCodePoint(const std::string& text, std::size_t& at, unsigned long& point);

#if defined(_WIN32)
// A wide text of Windows (UTF-16) in generalized UTF-8: a surrogate pair as
// its code point, an unpaired surrogate as itself.
std::string utf8FromWide(const wchar_t* text);
#endif

#endif
