// The INI codec without files: every encoding comes back out byte for byte,
// an edit goes back in the file's own encoding, and entries that would not
// read back as written are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/portable/ini_codec.h"

namespace {

namespace ini = plat::portable::ini;

// UTF-16 bytes, mark first, of the given code units.
std::string Utf16(const std::vector<unsigned>& units, bool bigEndian) {
    std::string out;
    for (unsigned u : units) {
        char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

TEST(IniCodec, EveryEncodingComesBackOutExactly) {
    // Text, a two- and a three-byte character, a lone surrogate of each half, a NUL.
    const std::vector<unsigned> units = {0xFEFF, '[', 'A', ']', '\n', 'k', '=', 0xE9, 0x65E5, 0xD800, 0xDFFF, 0, '\r', '\n'};
    struct Case {
        const char* what;
        std::string bytes;
        ini::Encoding encoding;
    } cases[] = {
        {"bytes", std::string("[A]\nk=\xE9\xFF\x80\0\r\n", 12), ini::Encoding::Bytes},
        {"UTF-8 with its mark", "\xEF\xBB\xBF[A]\nk=\xC3\xA9\n", ini::Encoding::Utf8Bom},
        {"UTF-16 little-endian", Utf16(units, false), ini::Encoding::Utf16Le},
        {"UTF-16 big-endian", Utf16(units, true), ini::Encoding::Utf16Be},
    };
    for (const Case& c : cases) {
        ini::Document doc = ini::Decode(c.bytes);
        EXPECT_EQ(doc.encoding, c.encoding) << c.what;
        EXPECT_FALSE(doc.oddByte) << c.what;
        EXPECT_EQ(ini::Encode(doc, doc.text), c.bytes) << c.what;
    }
    EXPECT_TRUE(ini::Decode(Utf16(units, false) + "x").oddByte);
}

TEST(IniCodec, AnEditIsReadBackInTheFilesOwnEncoding) {
    const std::string before = Utf16({0xFEFF, '[', 'S', ']', '\r', '\n', 'n', '=', '1', '\r', '\n', 0x65E5, '=', '2', '\r', '\n'}, true);
    ini::Document doc = ini::Decode(before);
    ASSERT_EQ(ini::FindNumber(doc.text, " s ", "N", 7), 1u);   // names compare without case or surrounding blanks
    std::string after = ini::Encode(doc, ini::Edit(doc.text, "S", "n", "-3"));
    EXPECT_EQ(after, Utf16({0xFEFF, '[', 'S', ']', '\r', '\n', 'n', '=', '-', '3', '\r', '\n', 0x65E5, '=', '2', '\r', '\n'}, true));
    ini::Document again = ini::Decode(after);
    EXPECT_EQ(ini::FindNumber(again.text, "S", "n", 7), 0u - 3u);
    EXPECT_EQ(ini::FindNumber(again.text, "S", "\xE6\x97\xA5", 7), 2u);
    EXPECT_EQ(ini::FindNumber(again.text, "T", "n", 7), 7u);
}

TEST(IniCodec, EntriesThatWouldNotReadBackAreRefused) {
    struct Case {
        const char *section, *key, *value;
        bool holds;
    } cases[] = {
        {"ScSave Section", "CharCnt", "5", true},
        {"ScSave Section", "CharCnt", nullptr, true},   // removes the key
        {"ScSave Section", nullptr, nullptr, true},     // removes the section
        {nullptr, "CharCnt", "5", false},
        {"A]B", "k", "1", false},
        {"S", "k=j", "1", false},
        {"S", "k", "1\n[T]", false},
        {"S\r", "k", "1", false},
        {" \t", "k", "1", false},
        {"S", "  ", "1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini::CanHold(c.section, c.key, c.value), c.holds)
            << (c.section ? c.section : "null") << " / " << (c.key ? c.key : "null") << " / " << (c.value ? c.value : "null");
}

}  // namespace
