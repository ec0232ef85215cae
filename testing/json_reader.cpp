/*
 * Parses one whole JSON text by recursive descent. Parser moves a byte offset through a
 * string_view and builds a tree of JsonValue. Each broken rule throws std::runtime_error naming
 * the byte offset, and ParseJson catches it and hands back its text. Strings are kept as code
 * points, and escaped lone low surrogates U+DC80 to U+DCFF stay as they are. JsonValue::Bytes
 * later turns those into single bytes and every other code point into the system's encoding.
 */
#include "json_reader.h"

#include <cstdlib>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    // Whitespace is allowed only around the one value. For example, "1 2" fails at byte 2 with
    // "text after the value".
    JsonValue Document() {
        SkipSpace();
        JsonValue value = Value(0);
        SkipSpace();
        if (at_ != text_.size()) Fail("text after the value");
        return value;
    }

private:
    [[noreturn]] void Fail(const std::string &what) {
        throw std::runtime_error(what + " at byte " + std::to_string(at_));
    }
    bool AtEnd() const { return at_ >= text_.size(); }
    // Past the end, Peek gives '\0', which matches no case. Running off the end therefore becomes
    // a failure in the caller, not a read out of range.
    char Peek() const { return AtEnd() ? '\0' : text_[at_]; }
    void Expect(char c) {
        if (Peek() != c) Fail(std::string("expected '") + c + "'");
        ++at_;
    }
    void SkipSpace() {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) ++at_;
    }
    // substr stops at the end of the text, so a cut-off word such as "tru" compares unequal and
    // fails.
    void Literal(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) Fail("unknown word");
        at_ += word.size();
    }

    JsonValue Value(int depth) {
        // Depth counts the enclosing arrays and objects. A value inside more than 64 of them
        // fails, which bounds the recursion.
        if (depth > 64) Fail("nested too deep");
        JsonValue value;
        switch (Peek()) {
        case '{': Object(value, depth); break;
        case '[': Array(value, depth); break;
        case '"':
            value.kind = JsonValue::Kind::String;
            value.codePoints = String();
            break;
        case 't':
            Literal("true");
            value.kind = JsonValue::Kind::Boolean;
            value.boolean = true;
            break;
        case 'f':
            Literal("false");
            value.kind = JsonValue::Kind::Boolean;
            break;
        // null keeps the default Kind::Null.
        case 'n': Literal("null"); break;
        // Any other first byte goes to Number, which fails with "expected a digit" when no number
        // starts here.
        default: value.kind = JsonValue::Kind::Number; value.number = Number();
        }
        return value;
    }

    void Object(JsonValue &value, int depth) {
        value.kind = JsonValue::Kind::Object;
        Expect('{');
        SkipSpace();
        if (Peek() == '}') {
            ++at_;
            return;
        }
        for (;;) {
            SkipSpace();
            // A comma must be followed by another member, so a trailing comma as in {"a":1,} fails
            // here.
            if (Peek() != '"') Fail("expected a key");
            JsonValue key;
            key.kind = JsonValue::Kind::String;
            key.codePoints = String();
            const std::string name = key.Bytes();
            for (const std::string &known : value.memberKeys)
                if (known == name) Fail("duplicate key " + name);
            SkipSpace();
            Expect(':');
            SkipSpace();
            value.memberKeys.push_back(name);
            value.memberValues.push_back(Value(depth + 1));
            SkipSpace();
            if (Peek() == ',') {
                ++at_;
                continue;
            }
            Expect('}');
            return;
        }
    }

    void Array(JsonValue &value, int depth) {
        value.kind = JsonValue::Kind::Array;
        Expect('[');
        SkipSpace();
        if (Peek() == ']') {
            ++at_;
            return;
        }
        for (;;) {
            SkipSpace();
            // After a trailing comma, as in [1,], the ']' reaches Value and fails in Number.
            value.items.push_back(Value(depth + 1));
            SkipSpace();
            if (Peek() == ',') {
                ++at_;
                continue;
            }
            Expect(']');
            return;
        }
    }

    std::string Number() {
        const std::size_t start = at_;
        auto digits = [&] {
            const std::size_t from = at_;
            while (Peek() >= '0' && Peek() <= '9') ++at_;
            if (at_ == from) Fail("expected a digit");
        };
        if (Peek() == '-') ++at_;
        // A single 0 ends the integer part. For "012", Number returns "0", and Document then fails
        // at byte 1 with "text after the value".
        if (Peek() == '0') ++at_; // no leading zeros
        else digits();
        if (Peek() == '.') {
            ++at_;
            digits();
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++at_;
            if (Peek() == '+' || Peek() == '-') ++at_;
            digits();
        }
        // The number is kept as its text, so no precision is lost here. Integer converts it later.
        return std::string(text_.substr(start, at_ - start));
    }

    unsigned Hex4() {
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = Peek();
            unsigned digit;
            if (c >= '0' && c <= '9') digit = unsigned(c - '0');
            else if (c >= 'a' && c <= 'f') digit = unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') digit = unsigned(c - 'A' + 10);
            else Fail("bad \\u escape");
            // Builds the value one hex digit at a time: the digits 0, 0, e, 9 give 0xE9, which is
            // 233.
            value = value * 16 + digit;
            ++at_;
        }
        return value;
    }

    // One raw character in UTF-8, shortest form, no surrogate, at most U+10FFFF.
    char32_t RawCharacter() {
        // Gives 0 past the end of the text, and 0 fails the continuation-byte test, so a cut-off
        // sequence fails without reading past the text.
        const auto byte = [&](std::size_t i) {
            return at_ + i < text_.size() ? static_cast<unsigned char>(text_[at_ + i]) : 0u;
        };
        const unsigned lead = byte(0);
        std::size_t length;
        char32_t code;
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
        } else {
            Fail("not UTF-8");
        }
        for (std::size_t i = 1; i < length; ++i) {
            if ((byte(i) & 0xC0) != 0x80) Fail("not UTF-8");
            code = (code << 6) | (byte(i) & 0x3F);
        }
        // The smallest code point allowed for each length rejects overlong forms. For example, C0
        // 80 decodes to 0 with length 2, which is below 0x80. Surrogates written directly as UTF-8
        // are refused too.
        static const char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) Fail("not UTF-8");
        at_ += length;
        return code;
    }

    std::u32string String() {
        Expect('"');
        std::u32string codes;
        for (;;) {
            if (AtEnd()) Fail("unterminated string");
            // The unsigned cast keeps bytes of 0x80 and above from counting as negative and
            // failing the control-byte test.
            const unsigned char c = static_cast<unsigned char>(Peek());
            if (c == '"') {
                ++at_;
                return codes;
            }
            if (c < 0x20) Fail("control byte in a string");
            if (c != '\\') {
                codes += RawCharacter();
                continue;
            }
            ++at_;
            const char kind = Peek();
            // Stepping past the escape letter is harmless at the end of the text, because '\0'
            // reaches the default case and fails.
            ++at_;
            switch (kind) {
            case '"': codes += U'"'; break;
            case '\\': codes += U'\\'; break;
            case '/': codes += U'/'; break;
            case 'b': codes += U'\b'; break;
            case 'f': codes += U'\f'; break;
            case 'n': codes += U'\n'; break;
            case 'r': codes += U'\r'; break;
            case 't': codes += U'\t'; break;
            case 'u': {
                const unsigned unit = Hex4();
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    if (text_.substr(at_, 2) != "\\u") Fail("lone high surrogate");
                    at_ += 2;
                    const unsigned low = Hex4();
                    if (low < 0xDC00 || low > 0xDFFF) Fail("lone high surrogate");
                    codes += char32_t(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    // Only DC80 to DCFF stand for escaped bytes. They are kept as code points for
                    // Bytes to turn back into bytes.
                    if (unit < 0xDC80 || unit > 0xDCFF) Fail("lone low surrogate outside DC80 .. DCFF");
                    codes += char32_t(unit);
                } else {
                    codes += char32_t(unit);
                }
                break;
            }
            default: Fail("bad escape");
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// Writes the shortest UTF-8 form. For example, U+00E9 becomes C3 A9: 0xC0|(0xE9>>6) and
// 0x80|(0xE9&0x3F).
void AppendUtf8(std::string &out, char32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// One character in the system's code page.
void AppendSystemCharacter(std::string &out, char32_t code) {
#ifdef _WIN32
    // With a code page other than UTF-8, the code point is converted through UTF-16, as a
    // surrogate pair above U+FFFF. A failed conversion appends nothing, and a character the code
    // page lacks comes out as whatever WideCharToMultiByte puts in its place.
    if (GetACP() != CP_UTF8) {
        wchar_t wide[2];
        int units = 1;
        if (code >= 0x10000) {
            wide[0] = wchar_t(0xD800 + ((code - 0x10000) >> 10));
            wide[1] = wchar_t(0xDC00 + ((code - 0x10000) & 0x3FF));
            units = 2;
        } else {
            wide[0] = wchar_t(code);
        }
        char bytes[8];
        const int n = WideCharToMultiByte(CP_ACP, 0, wide, units, bytes, sizeof bytes, nullptr, nullptr);
        out.append(bytes, std::size_t(n > 0 ? n : 0));
        return;
    }
#endif
    AppendUtf8(out, code);
}

} // namespace

const JsonValue &JsonValue::operator[](const std::string &key) const {
    // A missing key returns a static null value, so the reference stays valid after the call.
    static const JsonValue kNull;
    for (std::size_t i = 0; i < memberKeys.size(); ++i)
        if (memberKeys[i] == key) return memberValues[i];
    return kNull;
}

std::vector<std::string> JsonValue::Keys() const { return memberKeys; }

std::string JsonValue::Bytes() const {
    std::string bytes;
    for (char32_t code : codePoints) {
        // An escaped byte becomes its low byte, so U+DC9F gives the single byte 0x9F.
        if (code >= 0xDC80 && code <= 0xDCFF) bytes += char(code & 0xFF);
        else AppendSystemCharacter(bytes, code);
    }
    return bytes;
}

long long JsonValue::Integer() const {
    // Returns -1 when the value is not a number or is written with a fraction or exponent.
    // Otherwise atoll reads the digits, so "-12" gives -12.
    if (kind != Kind::Number || number.find_first_of(".eE") != std::string::npos) return -1;
    return std::atoll(number.c_str());
}

std::optional<JsonValue> ParseJson(std::string_view text, std::string &error) {
    try {
        // The Parser lives only for this call, so `text` needs to stay valid only until ParseJson
        // returns.
        return Parser(text).Document();
    } catch (const std::runtime_error &failure) {
        error = failure.what();
        return std::nullopt;
    }
}
