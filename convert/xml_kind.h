// What an XML file is, for a reader that could not take it: not XML at all
// (with expat's reason and line), XML with another root element, or a
// document with the root expected.
#ifndef TESSAWELD_CONVERT_XML_KIND_H
#define TESSAWELD_CONVERT_XML_KIND_H

#include <string>

enum class XmlKind { cannotOpen, notXml, otherRoot, expectedRoot };

// Parses the file at path with expat as far as its root element, or to the
// end when the root is the one expected; problem says what expat found.
XmlKind xmlKindOf(const std::string& path, const char* root, std::string& problem, int& systemError);

#endif
