// Text for the XML that the conversions write: characters escaped for an
// element's content or an attribute's value.
#ifndef TESSAWELD_CONVERT_XML_TEXT_H
#define TESSAWELD_CONVERT_XML_TEXT_H

#include <string>

inline std::string xmlEscaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

// One metadata entry, as GIFTI and CIFTI write it: <MD><Name>..</Name><Value>..</Value></MD>.
inline std::string xmlMetadataEntry(const std::string& name, const std::string& value, const char* indent) {
    return std::string(indent) + "<MD><Name>" + xmlEscaped(name) + "</Name><Value>" + xmlEscaped(value) +
           "</Value></MD>\n";
}

// One metadata entry whose name and value are CDATA sections, as Workbench
// writes every entry (niivue reads a surface's AnatomicalStructurePrimary only
// so); for texts without "]]>", such as a structure's name.
inline std::string xmlCdataMetadataEntry(const std::string& name, const std::string& value, const char* indent) {
    return std::string(indent) + "<MD><Name><![CDATA[" + name + "]]></Name><Value><![CDATA[" + value +
           "]]></Value></MD>\n";
}

#endif
