// Texts on Windows are in the ANSI code page: one or (for the East Asian
// code pages) two bytes a character, or UTF-8 when that is the code page.
#include "code_page.h"

#include <windows.h>

#include <cstring>

std::size_t DecodeCharacter(std::string_view text, std::size_t at, std::string &utf8) {
    static const UINT codePage = GetACP();
    if (codePage == CP_UTF8) {
        const std::size_t length = Utf8Length(text, at);
        utf8.assign(text.substr(at, length));
        return length;
    }
    const std::size_t length = IsDBCSLeadByteEx(codePage, static_cast<BYTE>(text[at])) ? 2 : 1;
    if (text.size() - at < length) return 0;
    const char *bytes = text.data() + at;
    wchar_t wide[4];
    const int wideLength = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, int(length), wide, 4);
    if (wideLength <= 0) return 0;
    // Only a character that converts back to the same bytes stands for them.
    char back[8];
    BOOL usedDefault = FALSE;
    const int backLength =
        WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide, wideLength, back, sizeof back, nullptr, &usedDefault);
    if (usedDefault || backLength != int(length) || std::memcmp(back, bytes, length) != 0) return 0;
    char converted[16];
    const int convertedLength =
        WideCharToMultiByte(CP_UTF8, 0, wide, wideLength, converted, sizeof converted, nullptr, nullptr);
    if (convertedLength <= 0) return 0;
    utf8.assign(converted, std::size_t(convertedLength));
    return length;
}
