// The console's JSON strings, and the strict reader the tests check them with.
#include <gtest/gtest.h>

#include <random>

#include "json_lines.h"
#include "json_reader.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Reads back what JsonString wrote: the text must be valid JSON and give
// the same bytes again.
std::string ReadBack(const std::string &json) {
    std::string error;
    const std::optional<JsonValue> value = ParseJson(json, error);
    EXPECT_TRUE(value.has_value()) << error << " in " << json;
    // On a parse failure it returns an empty string, and the caller's comparison then fails too,
    // unless the input was itself empty.
    if (!value) return {};
    EXPECT_EQ(value->kind, JsonValue::Kind::String);
    return value->Bytes();
}

// Output must escape every byte below 0x20 and DEL (0x7F), so no raw control byte reaches a line.
void ExpectNoControlBytes(const std::string &json) {
    for (char c : json) {
        const unsigned char byte = static_cast<unsigned char>(c);
        EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "byte " << int(byte) << " in " << json;
    }
}

TEST(JsonString, EveryByteStringComesBackUnchanged) {
    std::vector<std::string> texts;
    // Every single byte, and every pair whose second byte lies in 0x80 to 0xFF: 256 + 256 × 128 =
    // 33,024 strings.
    for (int a = 0; a < 256; ++a) {
        texts.push_back(std::string(1, char(a)));
        for (int b = 0x80; b < 256; ++b) texts.push_back(std::string{char(a), char(b)});
    }
    // A fixed seed, so a failing string comes back on every run.
    std::mt19937 random(20240601);
    for (int i = 0; i < 20000; ++i) {
        std::string text(std::size_t(random() % 12), '\0');
        // Lengths 0 to 11; about one byte in four is below 0x80, the rest high, so most strings
        // mix valid and broken UTF-8.
        for (char &c : text) c = char(random() % 4 == 0 ? random() % 0x80 : 0x80 + random() % 0x80);
        texts.push_back(text);
    }
    for (const std::string &text : texts) {
        const std::string json = JsonString(text);
        ExpectNoControlBytes(json);
        // ASSERT stops at the first mismatch, so a broken encoder does not report thousands of
        // failures.
        ASSERT_EQ(ReadBack(json), text) << json;
    }
}

// name becomes the test's name; json is the exact expected output, quotes included.
struct Spelled {
    const char *name;
    std::string text;
    std::string json;
};

// What any build writes: ASCII.
const Spelled kAscii[] = {
    {"Plain", "orders.db", "\"orders.db\""},
    {"QuoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
    {"ShortEscapes", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
    {"OtherControls", std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\\u007f\""},
    {"Slash", "c:/x", "\"c:/x\""},
};

#ifndef _WIN32
// Linux: names are UTF-8; other bytes become lone surrogates.
const Spelled kSystem[] = {
    {"Utf8", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
    {"Latin1Bytes", "caf\xe9", "\"caf\\udce9\""},
    {"C1Control", "\xc2\x85", "\"\\u0085\""},
    {"TruncatedSequence", "\xe2\x82", "\"\\udce2\\udc82\""},
    {"Overlong", "\xc0\xaf", "\"\\udcc0\\udcaf\""},
    {"EncodedSurrogate", "\xed\xb3\xa9", "\"\\udced\\udcb3\\udca9\""},
    {"AboveUnicode", "\xf4\x90\x80\x80", "\"\\udcf4\\udc90\\udc80\\udc80\""},
    {"ValidAfterInvalid", "\xff\xc3\xa9", "\"\\udcff\xc3\xa9\""},
};
#endif

class JsonSpelling : public ::testing::TestWithParam<Spelled> {};

// The comparison is byte for byte, so an escape that is valid but spelled differently also fails.
TEST_P(JsonSpelling, IsExactly) { EXPECT_EQ(JsonString(GetParam().text), GetParam().json); }

// Each instance is named after its case's name.
INSTANTIATE_TEST_SUITE_P(Ascii, JsonSpelling, ::testing::ValuesIn(kAscii),
                         [](const auto &info) { return std::string(info.param.name); });
#ifndef _WIN32
INSTANTIATE_TEST_SUITE_P(Linux, JsonSpelling, ::testing::ValuesIn(kSystem),
                         [](const auto &info) { return std::string(info.param.name); });
#else
// Windows: names are in the ANSI code page and become their characters.
TEST(JsonSpelling, AnsiCodePage1252) {
    // The bytes below stand for these characters only in code page 1252; other code pages skip the
    // test.
    if (GetACP() != 1252) GTEST_SKIP() << "ANSI code page " << GetACP() << ", not 1252";
    EXPECT_EQ(JsonString("Br\xfc"
                         "cke \x80"),
              "\"Br\xc3\xbc"
              "cke \xe2\x82\xac\"");
}
#endif

// accepted says whether ParseJson must return a value for this text.
struct ReaderCase {
    const char *name;
    std::string text;
    bool accepted;
};

// The reader is as strict as the grammar: what it accepts, a reader
// elsewhere accepts too.
const ReaderCase kReaderCases[] = {
    {"Object", R"( {"a":[1,-0.5e+3,true,false,null],"b":{}} )", true},
    {"SurrogatePair", R"("\ud83d\ude00")", true},
    {"EscapedByte", R"("\udce9")", true},
    {"TrailingComma", R"([1,])", false},
    {"LeadingZero", "01", false},
    {"BarePoint", "1.", false},
    {"SingleQuotes", "'a'", false},
    {"RawLineFeedInString", "\"a\nb\"", false},
    {"InvalidUtf8", "\"\xe9\"", false},
    {"LoneHighSurrogate", R"("\ud83d")", false},
    {"LowSurrogateBelowDC80", R"("\udc41")", false},
    {"DuplicateKey", R"({"a":1,"a":2})", false},
    {"TwoValues", "1 2", false},
    {"UnknownEscape", R"("\x41")", false},
};

class ReaderTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderTest, AcceptsOnlyJson) {
    std::string error;
    // Only whether a value came back is compared; the parser's message is shown on a mismatch.
    EXPECT_EQ(ParseJson(GetParam().text, error).has_value(), GetParam().accepted) << error;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReaderTest, ::testing::ValuesIn(kReaderCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
