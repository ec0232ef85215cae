// Texts on Linux are UTF-8.
#include "code_page.h"

std::size_t DecodeCharacter(std::string_view text, std::size_t at, std::string &utf8) {
    const std::size_t length = Utf8Length(text, at);
    utf8.assign(text.substr(at, length));
    return length;
}
