/*
 * Parses JSON text by recursive descent into a tree of Json values. readJson hands the text to a
 * Reader, whose document reads one value and then insists on the end of the text. The reading
 * methods share the cursor at_, which moves forward only, and readValue calls itself for members
 * and items. A mismatch ends in fail, whose exception unwinds the recursion to readJson, where it
 * becomes false and a message with the offset.
 */
#include "json.h"

#include <cstdlib>
#include <stdexcept>

namespace {

// A type of its own, so that readJson catches grammar errors only and lets others, such as
// std::bad_alloc, through.
struct JsonError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Keeps a reference to the text, which must outlive the reader.
class Reader {
public:
    explicit Reader(const std::string& text) : text_(text) {}

    Json document() {
        Json value = readValue();
        skipBlanks();
        if (at_ != text_.size()) fail("text after the value");
        return value;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw JsonError(what + " at offset " + std::to_string(at_));
    }

    void skipBlanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' ||
                                      text_[at_] == '\r'))
            ++at_;
    }

    // Blanks are skipped even when c is not found, so after a false result the cursor may have
    // moved, but only past blanks.
    bool take(char c) {
        skipBlanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    void expect(char c) {
        if (!take(c)) fail(std::string("'") + c + "' expected");
    }

    bool takeWord(const char* word) {
        const std::string w = word;
        // Near the end compare sees a shorter piece, which is unequal. What follows the word is
        // not checked here: for "truex" the word is taken and document then fails on the x.
        if (text_.compare(at_, w.size(), w) != 0) return false;
        at_ += w.size();
        return true;
    }

    Json readValue() {
        skipBlanks();
        if (at_ == text_.size()) fail("value expected");
        // Starts as Kind::null, so the branch for the word null has nothing to set.
        Json value;
        const char c = text_[at_];
        if (c == '{') {
            value.kind = Json::Kind::object;
            ++at_;
            if (take('}')) return value;
            // A comma must be followed by another member: {"a":1,} fails in readString, at the
            // closing brace.
            do {
                skipBlanks();
                std::string name = readString();
                expect(':');
                // emplace keeps the first member and reports a repeated name by false, which fails
                // the read.
                if (!value.members.emplace(name, readValue()).second) fail("member '" + name + "' twice");
            } while (take(','));
            expect('}');
        } else if (c == '[') {
            value.kind = Json::Kind::array;
            ++at_;
            if (take(']')) return value;
            // As with objects, [1,] fails: the bracket after the comma is read as a value and ends
            // in "digit expected".
            do value.items.push_back(readValue());
            while (take(','));
            expect(']');
        } else if (c == '"') {
            value.kind = Json::Kind::string;
            value.string = readString();
        } else if (takeWord("true") || takeWord("false")) {
            value.kind = Json::Kind::boolean;
            value.boolean = c == 't';
        } else if (takeWord("null")) {
        } else {
            // Whatever starts no other kind of value lands here, so a stray character is reported
            // as a missing digit.
            value.kind = Json::Kind::number;
            value.number = readNumber();
        }
        return value;
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    double readNumber() {
        const std::size_t start = at_;
        // Takes a run of digits and returns its length; an empty run fails, which rules out "1."
        // and "1e".
        const auto digits = [&] {
            const std::size_t from = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
            if (at_ == from) fail("digit expected");
            return at_ - from;
        };
        if (text_[at_] == '-') ++at_;
        const std::size_t integerStart = at_;
        // integerStart lies after the sign, so "-012" fails like "012", while "0" and "0.5" have a
        // single integer digit and pass.
        if (digits() > 1 && text_[integerStart] == '0') fail("leading zero");
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            digits();
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
            digits();
        }
        // The grammar is already checked, so strtod only converts. It expects the decimal point of
        // the current C locale, and a number too large, such as 1e999, becomes infinity without
        // failing the read.
        return std::strtod(text_.substr(start, at_ - start).c_str(), nullptr);
    }

    // The cursor must stand on the opening quote: blanks are skipped by the callers. It ends just
    // after the closing one.
    std::string readString() {
        if (at_ == text_.size() || text_[at_] != '"') fail("string expected");
        ++at_;
        std::string result;
        for (;;) {
            if (at_ == text_.size()) fail("unterminated string");
            // Unsigned, so that bytes from 0x80 up do not count as negative and fail the control
            // character test.
            const unsigned char c = static_cast<unsigned char>(text_[at_++]);
            if (c == '"') return result;
            if (c < 0x20) fail("control character in a string");
            if (c != '\\') {
                result += static_cast<char>(c);
                continue;
            }
            if (at_ == text_.size()) fail("unterminated escape");
            const char e = text_[at_++];
            switch (e) {
            case '"': case '\\': case '/': result += e; break;
            case 'b': result += '\b'; break;
            case 'f': result += '\f'; break;
            case 'n': result += '\n'; break;
            case 'r': result += '\r'; break;
            case 't': result += '\t'; break;
            case 'u': appendCharacter(result, readHex4()); break;
            default: fail("unknown escape");
            }
        }
    }

    // Each digit moves the earlier ones up four bits: 00e9 gives 0, 0, 0xE and then 0xE9. The
    // cursor ends after the fourth digit.
    unsigned readHex4() {
        if (at_ + 4 > text_.size()) fail("short \\u escape");
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text_[at_++];
            code <<= 4;
            if (h >= '0' && h <= '9') code |= static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f') code |= static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') code |= static_cast<unsigned>(h - 'A' + 10);
            else fail("bad \\u escape");
        }
        return code;
    }

    // Characters up to U+00FF as one byte; the tool writes no others, and
    // a surrogate pair is outside what this reader needs.
    void appendCharacter(std::string& to, unsigned code) {
        if (code > 0xFF) fail("character above U+00FF");
        to += static_cast<char>(code);
    }

    const std::string& text_;
    std::size_t at_ = 0;
};

}  // namespace

const Json& Json::operator[](const std::string& name) const {
    // One shared null value, so the returned reference stays valid and lookups can be chained
    // through a missing name.
    static const Json none;
    auto found = members.find(name);
    return found == members.end() ? none : found->second;
}

bool readJson(const std::string& text, Json& value, std::string& problem) {
    try {
        // The assignment happens only after the whole text was read, so a failed read leaves value
        // as it was.
        value = Reader(text).document();
        return true;
    } catch (const JsonError& error) {
        problem = error.what();
        return false;
    }
}
