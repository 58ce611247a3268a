/*
 * Classifies a file by feeding it to expat in blocks, while a start-element handler compares the
 * first element with the expected root and records the outcome in a RootCheck that xmlKindOf reads
 * afterwards.
 */
#include "convert/xml_kind.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <expat.h>
#include <memory>

namespace {

struct RootCheck {
    const char* expected;
    XML_Parser parser;
    bool seen = false;
    bool matches = false;
};

void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char**) {
    RootCheck& check = *static_cast<RootCheck*>(data);
    if (check.seen) return;
    check.seen = true;
    check.matches = std::strcmp(name, check.expected) == 0;
    // The stop makes XML_Parse return an error, which xmlKindOf tells from a real one by seen and
    // matches.
    if (!check.matches) XML_StopParser(check.parser, XML_FALSE);
}

}  // namespace

XmlKind xmlKindOf(const std::string& path, const char* root, std::string& problem, int& systemError) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        systemError = errno;
        return XmlKind::cannotOpen;
    }
    std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate(nullptr), XML_ParserFree);
    if (!parser) throw std::bad_alloc();
    RootCheck check{root, parser.get()};
    XML_SetUserData(parser.get(), &check);
    XML_SetStartElementHandler(parser.get(), startElement);
    char buffer[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        // A short block ends the file. One of exactly 65536 bytes takes a second, empty read,
        // which gives expat its final call.
        const bool last = got < sizeof buffer;
        if (XML_Parse(parser.get(), buffer, static_cast<int>(got), last) == XML_STATUS_ERROR) {
            // With the expected root, an error further on still makes the file notXml, with its
            // reason and line.
            if (check.seen && !check.matches) return XmlKind::otherRoot;
            problem = std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " at line " +
                      std::to_string(XML_GetCurrentLineNumber(parser.get()));
            return XmlKind::notXml;
        }
        if (last) break;
    }
    return check.matches ? XmlKind::expectedRoot : XmlKind::notXml;
}
