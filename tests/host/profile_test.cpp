// Profile files: what a read gives and what a write keeps.
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/portable/profile.h"
#include "tests/host/host_fixture.h"

namespace {

using plat::portable::ReadProfileInt;
using plat::portable::WriteProfileString;

class ProfileTest : public HostTest {
protected:
    std::string Path() { return TempDir() + "/NELISAV.INI"; }
};

TEST_F(ProfileTest, ReadsTheNumberAtTheStartOfTheValue) {
    using namespace std::string_literals;
    struct Case { std::string file; uint32_t value; };
    const Case cases[] = {
        {"[ScSave Section]\nCharCnt=3\n", 3},
        {"[scsave section]\ncharcnt = 4", 4},                    // case, blanks, no final newline
        {"  [ ScSave Section ]  \r\n\tCharCnt\t=\t5\t\r\n", 5},
        {"[ScSave Section]\nCharCnt=-5\n", 0xFFFFFFFBu},
        {"[ScSave Section]\nCharCnt=+8\n", 8},
        {"[ScSave Section]\nCharCnt=12abc\n", 12},
        {"[ScSave Section]\nCharCnt=abc\n", 0},
        {"[ScSave Section]\nCharCnt=\"5\"\n", 5},
        {"[ScSave Section]\nCharCnt=0x10\n", 0},
        {"[ScSave Section]\nCharCnt=4294967297\n", 1},
        {"[ScSave Section]\nCharCnt=\n", 77},                  // empty value: the default
        {"[ScSave Section]\nCharCount=3\n", 77},
        {"CharCnt=3\n[ScSave Section]\n", 77},                 // before any section
        {"[Other]\nCharCnt=3\n[ScSave Section]\nX=1\n", 77},
        {"[ScSave Section]\nCharCnt=6\nCharCnt=2\n", 6},       // the first one counts
        {"[ScSave Section]\n[Other]\n[ScSave Section]\nCharCnt=2\n", 2},
        {"[ScSave Section\nCharCnt=3\n", 3},                   // unclosed bracket
        {"", 77},
        {"\0\xff\xfe[ScSave Section]\0\n\x01\x02\n"s, 77},
        {"[ScSave Section]\nChar\0Cnt=3\n"s, 77},
    };
    for (const Case& c : cases) {
        WriteFile(Path(), c.file);
        EXPECT_EQ(ReadProfileInt(Path().c_str(), "ScSave Section", "CharCnt", 77), c.value) << c.file;
    }
}

TEST_F(ProfileTest, OddFilesGiveTheDefault) {
    EXPECT_EQ(ReadProfileInt((TempDir() + "/missing.ini").c_str(), "ScSave Section", "CharCnt", 2), 2u);
    EXPECT_EQ(ReadProfileInt(TempDir().c_str(), "ScSave Section", "CharCnt", 2), 2u);   // a directory
    std::string binary(1 << 20, '\0');
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>((i * 7919) >> 3);
    WriteFile(Path(), binary);
    EXPECT_EQ(ReadProfileInt(Path().c_str(), "ScSave Section", "CharCnt", 2), 2u);
    // A line far longer than any name, then the real entry.
    WriteFile(Path(), std::string(100000, 'x') + "=1\n[ScSave Section]\n" + std::string(5000, ' ') + "\nCharCnt=4\n");
    EXPECT_EQ(ReadProfileInt(Path().c_str(), "ScSave Section", "CharCnt", 2), 4u);
}

TEST_F(ProfileTest, WriteCreatesOrReplacesAndKeepsEverythingElse) {
    using namespace std::string_literals;
    struct Case { bool exists; std::string before, after; };
    const Case cases[] = {
        {false, "", "[ScSave Section]\nCharCnt=3\n"},
        {true, "", "[ScSave Section]\nCharCnt=3\n"},
        {true, "[A]\nx=1", "[A]\nx=1\n[ScSave Section]\nCharCnt=3\n"},
        {true, "[A]\r\nx=1\r\n", "[A]\r\nx=1\r\n[ScSave Section]\r\nCharCnt=3\r\n"},
        {true, "[ScSave Section]\nCharCnt=9\n; note\n", "[ScSave Section]\nCharCnt=3\n; note\n"},
        {true, "[scsave section]\n  charcnt = 9  \n", "[scsave section]\nCharCnt=3\n"},
        {true, "[ScSave Section]\nOther=1\n\n[B]\ny=2\n", "[ScSave Section]\nOther=1\nCharCnt=3\n\n[B]\ny=2\n"},
        {true, "[ScSave Section]\nOther=1\n\n", "[ScSave Section]\nOther=1\nCharCnt=3\n\n"},
        {true, "[ScSave Section]\nCharCnt=9", "[ScSave Section]\nCharCnt=3"},
        {true, "[ScSave Section]\nOther=1", "[ScSave Section]\nOther=1\nCharCnt=3\n"},   // no final line break
        {true, "\x01\x02 junk \xff\n[ScSave Section]\nCharCnt=1\n\0tail"s,
         "\x01\x02 junk \xff\n[ScSave Section]\nCharCnt=3\n\0tail"s},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(Path());
        if (c.exists) WriteFile(Path(), c.before);
        ASSERT_TRUE(WriteProfileString(Path().c_str(), "ScSave Section", "CharCnt", "3"));
        EXPECT_EQ(ReadFile(Path()), c.after) << (c.exists ? c.before : "no file");
        EXPECT_EQ(ReadProfileInt(Path().c_str(), "ScSave Section", "CharCnt", 2), 3u);
    }
}

TEST_F(ProfileTest, WriteRemovesKeysAndSections) {
    WriteFile(Path(), "[A]\nx=1\ny=2\n[B]\nz=3\n[A]\nw=4\n");
    ASSERT_TRUE(WriteProfileString(Path().c_str(), "A", "x", nullptr));
    EXPECT_EQ(ReadFile(Path()), "[A]\ny=2\n[B]\nz=3\n[A]\nw=4\n");
    ASSERT_TRUE(WriteProfileString(Path().c_str(), "A", nullptr, nullptr));
    EXPECT_EQ(ReadFile(Path()), "[B]\nz=3\n[A]\nw=4\n");
}

TEST_F(ProfileTest, WriteRefusesWhatWouldBreakTheFile) {
    const std::string before = "[ScSave Section]\nCharCnt=2\n";
    WriteFile(Path(), before);
    EXPECT_FALSE(WriteProfileString(Path().c_str(), "ScSave Section", "CharCnt", "3\n[Evil]\nx=1"));
    EXPECT_FALSE(WriteProfileString(Path().c_str(), "ScSave\r\nSection", "CharCnt", "3"));
    EXPECT_FALSE(WriteProfileString(Path().c_str(), "ScSave Section", "Char=Cnt", "3"));
    EXPECT_FALSE(WriteProfileString(Path().c_str(), "", "CharCnt", "3"));
    EXPECT_FALSE(WriteProfileString(TempDir().c_str(), "ScSave Section", "CharCnt", "3"));   // a directory
    EXPECT_FALSE(WriteProfileString((TempDir() + "/no/such/dir/x.ini").c_str(), "S", "k", "1"));
    EXPECT_EQ(ReadFile(Path()), before);
    // No temporary files are left behind.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(TempDir())) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1);
}

TEST_F(ProfileTest, HugeFilesAreCopiedWhole) {
    std::string big;
    for (int i = 0; i < 50000; ++i) big += "[S" + std::to_string(i) + "]\nkey=" + std::string(i % 700, 'v') + "\n";
    big += std::string(300000, 'L') + "\n";
    WriteFile(Path(), big);
    ASSERT_TRUE(WriteProfileString(Path().c_str(), "ScSave Section", "CharCnt", "4"));
    EXPECT_EQ(ReadFile(Path()), big + "[ScSave Section]\nCharCnt=4\n");
}

TEST_F(ProfileTest, PlatformCallsUseTheProfileDirectoryAndMakeIt) {
    plat::headless::SetProfileSource(plat::headless::ProfileSource::Files);
    const std::string dir = TempDir() + "/config/nelisav";
    plat::headless::SetProfileDirectory(dir.c_str());
    EXPECT_EQ(plat::GetPrivateProfileIntA("ScSave Section", "CharCnt", 2, "NELISAV.INI"), 2u);
    EXPECT_TRUE(plat::WritePrivateProfileStringA("ScSave Section", "CharCnt", "5", "NELISAV.INI"));
    EXPECT_EQ(ReadFile(dir + "/NELISAV.INI"), "[ScSave Section]\nCharCnt=5\n");
    EXPECT_EQ(plat::GetPrivateProfileIntA("ScSave Section", "CharCnt", 2, "NELISAV.INI"), 5u);
    // Names that are not plain file names cannot reach outside the directory.
    EXPECT_FALSE(plat::WritePrivateProfileStringA("S", "k", "1", "../escape.ini"));
    EXPECT_FALSE(plat::WritePrivateProfileStringA("S", "k", "1", ".."));
    EXPECT_FALSE(std::filesystem::exists(TempDir() + "/config/escape.ini"));
    EXPECT_EQ(plat::GetPrivateProfileIntA("ScSave Section", "CharCnt", 2, "../nelisav/NELISAV.INI"), 2u);

    plat::headless::SetProfileSource(plat::headless::ProfileSource::Value, -3);
    EXPECT_EQ(plat::GetPrivateProfileIntA("ScSave Section", "CharCnt", 2, "NELISAV.INI"), 0xFFFFFFFDu);
    plat::headless::SetProfileSource(plat::headless::ProfileSource::Absent);
    EXPECT_EQ(plat::GetPrivateProfileIntA("ScSave Section", "CharCnt", 2, "NELISAV.INI"), 2u);
}

}  // namespace

namespace {

TEST_F(ProfileTest, AFileThatCannotBeWrittenIsReportedAndTheReadStillGivesTheDefault) {
    plat::headless::SetProfileSource(plat::headless::ProfileSource::Files);
    const std::string blocker = TempDir() + "/not-a-directory";
    { FILE* f = std::fopen(blocker.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
    const std::string dir = blocker + "/nelisav";
    plat::headless::SetProfileDirectory(dir.c_str());
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(plat::WritePrivateProfileStringA("ScSave Section", "CharCnt", "3", "NELISAV.INI"));
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("cannot write the settings file"), std::string::npos) << said;
    EXPECT_NE(said.find(dir), std::string::npos) << said;
    EXPECT_EQ(plat::GetPrivateProfileIntA("ScSave Section", "CharCnt", 2, "NELISAV.INI"), 2u);
}

}  // namespace
