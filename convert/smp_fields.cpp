/*
 * Turns SMP header and map fields into hex text for metadata entries and back, and converts SMP
 * texts to and from UTF-8. Encoding and decoding run the same layout walks, walkHeader and
 * walkMap, with a FieldWriter that collects bytes or a FieldReader that consumes them, so both
 * follow one field order. Decoding works on temporary records and touches the caller's only once
 * the whole entry has been read.
 */
#include "convert/smp_fields.h"

#include <cstring>

#include "smp/smp_layout.h"

const char headerKey[] = "TessaweldSMPHeader";
const char mapKey[] = "TessaweldSMPMap";

namespace {

// The layout walk's io that appends each field's bytes to a text.
class FieldWriter {
public:
    std::string bytes;
    // Appending has no failure to report here; the reader's counterpart does.
    bool ok() const { return true; }
    template <class T>
    void integer(T field) {
        unsigned char out[sizeof(T)];
        encodeLittleEndian(field, out);
        bytes.append(reinterpret_cast<const char*>(out), sizeof out);
    }
    template <class T>
    void raw(const T& field) {
        static_assert(isOpaqueField<T>, "opaque fields are raw bytes");
        bytes.append(reinterpret_cast<const char*>(&field), sizeof field);
    }
    // Writes up to the first zero byte and then one terminator, so that the reader, which stops at
    // the first zero, stays in step with the next field.
    void text(const std::string& field) { bytes.append(field.c_str(), std::strlen(field.c_str()) + 1); }
    // Writes nothing, which keeps a map's values out of its entry.
    void values(const SMPMap&, std::int32_t) {}
};

// The layout walk's io that takes each field from bytes, in order; ok only
// while every field found all its bytes.
class FieldReader {
public:
    // Keeps a reference, so the string must outlive the reader.
    explicit FieldReader(const std::string& bytes) : bytes_(bytes) {}
    bool ok() const { return ok_; }
    bool atEnd() const { return at_ == bytes_.size(); }
    template <class T>
    void integer(T& field) {
        unsigned char in[sizeof(T)];
        if (take(in, sizeof in)) field = decodeLittleEndian<T>(in);
    }
    template <class T>
    void raw(T& field) {
        static_assert(isOpaqueField<T>, "opaque fields are raw bytes");
        take(&field, sizeof field);
    }
    // The terminator must be present and at most maxTextLength characters may precede it. An empty
    // text still takes one byte.
    void text(std::string& field) {
        if (!ok_) return;
        const std::size_t end = bytes_.find('\0', at_);
        if (end == std::string::npos || end - at_ > maxTextLength) {
            ok_ = false;
            return;
        }
        field = bytes_.substr(at_, end - at_);
        at_ = end + 1;
    }
    void values(SMPMap&, std::int32_t) {}

private:
    // at_ never passes the end, so the subtraction cannot wrap. After one failure every later take
    // fails too, and fields not yet read keep their values.
    bool take(void* to, std::size_t count) {
        if (!ok_ || bytes_.size() - at_ < count) return ok_ = false;
        std::memcpy(to, bytes_.data() + at_, count);
        at_ += count;
        return true;
    }
    const std::string& bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

std::string toHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    // The unsigned type keeps byte >> 4 within 0 to 15 for bytes above 0x7F as well: 0xE9 gives
    // "e9".
    for (unsigned char byte : bytes) {
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 15]);
    }
    return hex;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Accepts digits of either case; an odd length or any other character fails. On failure bytes may
// hold the part already converted.
bool fromHex(const std::string& hex, std::string& bytes) {
    if (hex.size() % 2) return false;
    bytes.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexDigit(hex[i]), low = hexDigit(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes.push_back(static_cast<char>(high << 4 | low));
    }
    return true;
}

}  // namespace

// modelKey(mapKey, 1) gives "TessaweldSMPMap/1".
std::string modelKey(const char* key, std::size_t model) {
    return std::string(key) + "/" + std::to_string(model);
}

std::string encodeHeaderFields(const SMPFile& record) {
    FieldWriter writer;
    walkHeader(writer, record);
    return toHex(writer.bytes);
}

std::string encodeMapFields(std::int16_t version, const SMPMap& map) {
    FieldWriter writer;
    walkMap(writer, version, 0, map);
    return toHex(writer.bytes);
}

bool decodeHeaderFields(const std::string& hex, SMPFile& record) {
    std::string bytes;
    if (!fromHex(hex, bytes)) return false;
    FieldReader reader(bytes);
    SMPFile fields;
    walkHeader(reader, fields);
    // Leftover bytes are refused as well as missing ones. Until this check passes, record is
    // unchanged; after it only the four header fields are copied, so its maps stay.
    if (!reader.ok() || !reader.atEnd()) return false;
    record.version = fields.version;
    record.vertexCount = fields.vertexCount;
    record.mapCount = fields.mapCount;
    record.surfaceFileName = fields.surfaceFileName;
    return true;
}

bool decodeMapFields(const std::string& hex, std::int16_t version, SMPMap& map) {
    std::string bytes;
    if (!fromHex(hex, bytes)) return false;
    FieldReader reader(bytes);
    SMPMap fields;
    walkMap(reader, version, 0, fields);
    if (!reader.ok() || !reader.atEnd()) return false;
    // The entry holds no values, so the map's own are moved over before the whole map is replaced;
    // without this step they would be lost.
    fields.values = std::move(map.values);
    map = std::move(fields);
    return true;
}

std::string textToUtf8(const std::string& text) {
    std::string utf8;
    for (unsigned char c : text) {
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            utf8.push_back('?');
        } else if (c < 0x80) {
            utf8.push_back(static_cast<char>(c));
        } else {
            // Codes from 0x80 up take two bytes: 0xE9 becomes C3 A9.
            utf8.push_back(static_cast<char>(0xC0 | c >> 6));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return utf8;
}

std::string textFromUtf8(const std::string& utf8, bool* cut) {
    std::string text;
    std::size_t i = 0;
    while (i < utf8.size() && text.size() < maxTextLength) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The lead byte tells how many bytes to skip, so a character with no 8-bit form gives one
        // '?' rather than one per byte: E2 82 AC advances i by 3.
        std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        if (c < 0x80) {
            text.push_back(static_cast<char>(c));
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
            // Only the leads C2 and C3 encode U+0080 to U+00FF: C3 A9 gives 0xC0 | 0x29 = 0xE9.
            text.push_back(static_cast<char>((c & 0x03) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F)));
        } else {
            text.push_back('?');
        }
        i += length;
    }
    // Input is left over only when the loop stopped at maxTextLength.
    if (cut) *cut = i < utf8.size();
    return text;
}
