/*
 * Converts the dialog's 8-bit texts to and from Qt strings in the user's locale. Under a UTF-8
 * locale, reading goes one sequence at a time, and each byte that starts no valid sequence becomes
 * the Latin-1 character of its value.
 */
#include "dialog_text.h"

#include <QStringConverter>
#include <QStringDecoder>
#include <cstring>

namespace {

bool LocaleIsUtf8() {
    QStringDecoder probe(QStringDecoder::System);
    return probe.isValid() && QString::fromLatin1(probe.name()).compare("UTF-8", Qt::CaseInsensitive) == 0;
}

// Length of the valid UTF-8 sequence at `s`, or 0 when it is not one.
std::size_t Utf8SequenceLength(const unsigned char *s, std::size_t left) {
    unsigned char c = s[0];
    // The lead byte gives the length: 0xxxxxxx is one byte, 110xxxxx two, 1110xxxx three and
    // 11110xxx four, so bytes 0xC3 0xA9 give 2.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || n > left) return 0;
    for (std::size_t i = 1; i < n; ++i)
        if ((s[i] & 0xC0) != 0x80) return 0;
    if (n == 2 && c < 0xC2) return 0; // overlong
    return n;
}

} // namespace

QString TextFromLocal(const char *text) {
    if (text == nullptr) return QString();
    // The locale is probed once, on the first call.
    static const bool utf8 = LocaleIsUtf8();
    const std::size_t size = std::strlen(text);
    if (!utf8) {
        QStringDecoder decoder(QStringDecoder::System);
        QString s = decoder(QByteArrayView(text, qsizetype(size)));
        if (!decoder.hasError()) return s;
        // Any decoding error turns the whole text into Latin-1, byte for byte.
        return QString::fromLatin1(text, qsizetype(size));
    }
    QString out;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    std::size_t i = 0;
    while (i < size) {
        std::size_t n = Utf8SequenceLength(bytes + i, size - i);
        if (n == 0) {
            out += QChar(char16_t(bytes[i])); // Latin-1 for a stray byte
            ++i;
        } else {
            out += QString::fromUtf8(text + i, qsizetype(n));
            i += n;
        }
    }
    return out;
}

std::string TextToLocal(const QString &text) { return text.toLocal8Bit().toStdString(); }
