// What the view's pages embed, compiled in from a source made at build time
// (cmake/embed_viewer.py): the page's template (view/page.html), niivue's
// browser bundle, and the licenses of what the bundle holds.
#ifndef TESSAWELD_VIEW_VIEW_ASSETS_H
#define TESSAWELD_VIEW_VIEW_ASSETS_H

#include <cstddef>
#include <string>

struct EmbeddedText {
    const char* const* pieces;
    std::size_t count;
    std::size_t size;  // bytes, of all pieces
    static const std::size_t pieceBytes = 4096;  // of every piece but the last
    std::size_t pieceSize(std::size_t i) const { return i + 1 < count ? pieceBytes : size - i * pieceBytes; }
    std::string text() const {
        std::string all;
        all.reserve(size);
        for (std::size_t i = 0; i < count; ++i) all.append(pieces[i], pieceSize(i));
        return all;
    }
};

extern const EmbeddedText pageTemplate;
extern const EmbeddedText viewerBundle;
extern const EmbeddedText viewerLicenses;
extern const char viewerVersion[];

#endif
