// JSON strings of byte texts; see json_text.h.
#include "json_text.h"

#include "code_page.h"

namespace {

const char kHex[] = "0123456789abcdef";

void AppendEscape(std::string &json, unsigned value) {
    json += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) json += kHex[(value >> shift) & 0xF];
}

} // namespace

std::string JsonString(std::string_view text) {
    std::string json = "\"";
    json.reserve(text.size() + 2);
    std::string character;
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        // An ASCII byte is escaped or copied here by itself, without the decoder.
        if (byte < 0x80) {
            ++at;
            switch (byte) {
            case '"': json += "\\\""; break;
            case '\\': json += "\\\\"; break;
            case '\b': json += "\\b"; break;
            case '\f': json += "\\f"; break;
            case '\n': json += "\\n"; break;
            case '\r': json += "\\r"; break;
            case '\t': json += "\\t"; break;
            default:
                if (byte < 0x20 || byte == 0x7F) AppendEscape(json, byte);
                else json += char(byte);
            }
            continue;
        }
        const std::size_t length = DecodeCharacter(text, at, character);
        if (length == 0) {
            AppendEscape(json, 0xDC00 | byte);
            ++at;
            continue;
        }
        at += length;
        // U+0080 .. U+009F, the C1 controls, are two bytes in UTF-8: C2 80 .. C2 9F.
        if (character.size() == 2 && static_cast<unsigned char>(character[0]) == 0xC2 &&
            static_cast<unsigned char>(character[1]) < 0xA0)
            AppendEscape(json, static_cast<unsigned char>(character[1]));
        else json += character;
    }
    return json + "\"";
}
