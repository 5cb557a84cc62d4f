// Profile files: what a read gives and what a write keeps.
#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/portable/profile.h"
#include "tests/host/host_fixture.h"

namespace {

using plat::portable::ReadProfileInt;
using plat::portable::WriteProfileString;

// Each test works on one settings file in the fixture's temporary directory. Most call the
// portable reader and writer with a full path; those that use the plat calls first choose a
// profile source and directory.
class ProfileTest : public HostTest {
protected:
    std::string Path() { return TempDir() + "/NELISAV.INI"; }
};

TEST_F(ProfileTest, ReadsTheNumberAtTheStartOfTheValue) {
    using namespace std::string_literals;
    struct Case { std::string file; uint32_t value; };
    // The default 77 is in none of the files, so it can only mean that no value was found. A value
    // that is present but has no leading digits gives 0 instead. Numbers wrap at 32 bits: -5
    // becomes 4294967291, and 4294967297 becomes 1. The s suffix keeps text after a zero byte; the
    // bytes FF FE there follow a zero, so they are no byte-order mark.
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
    // Fills one MiB with bytes computed from the index, so the noise is the same on each run.
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>((i * 7919) >> 3);
    WriteFile(Path(), binary);
    EXPECT_EQ(ReadProfileInt(Path().c_str(), "ScSave Section", "CharCnt", 2), 2u);
    // A line far longer than any name, then the real entry.
    WriteFile(Path(), std::string(100000, 'x') + "=1\n[ScSave Section]\n" + std::string(5000, ' ') + "\nCharCnt=4\n");
    // Neither the 100000-character line before the section nor the line of 5000 blanks inside it
    // may end the search or hide the entry after it.
    EXPECT_EQ(ReadProfileInt(Path().c_str(), "ScSave Section", "CharCnt", 2), 4u);
}

TEST_F(ProfileTest, WriteCreatesOrReplacesAndKeepsEverythingElse) {
    using namespace std::string_literals;
    struct Case { bool exists; std::string before, after; };
    // An existing entry is replaced as a whole line, with the caller's spelling and no blanks
    // around it, while the header keeps its own. A new entry goes after the last line of the
    // section that is not blank, so the empty line before [B] stays where it was. Added lines take
    // the file's line break, CRLF or LF. A last line without a break gets one only if something is
    // added after it.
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
        // Clears the result of the case before, so the first case really starts without a file.
        std::filesystem::remove(Path());
        if (c.exists) WriteFile(Path(), c.before);
        ASSERT_TRUE(WriteProfileString(Path().c_str(), "ScSave Section", "CharCnt", "3"));
        // The whole file is compared, so a change outside the entry fails the case even if the
        // value reads back correctly.
        EXPECT_EQ(ReadFile(Path()), c.after) << (c.exists ? c.before : "no file");
        EXPECT_EQ(ReadProfileInt(Path().c_str(), "ScSave Section", "CharCnt", 2), 3u);
    }
}

TEST_F(ProfileTest, WriteRemovesKeysAndSections) {
    WriteFile(Path(), "[A]\nx=1\ny=2\n[B]\nz=3\n[A]\nw=4\n");
    // A null value removes the entry and leaves the rest of its section.
    ASSERT_TRUE(WriteProfileString(Path().c_str(), "A", "x", nullptr));
    EXPECT_EQ(ReadFile(Path()), "[A]\ny=2\n[B]\nz=3\n[A]\nw=4\n");
    // A null key removes the section from its header up to the next header. Only the first [A]
    // goes; the second one, with w=4, stays.
    ASSERT_TRUE(WriteProfileString(Path().c_str(), "A", nullptr, nullptr));
    EXPECT_EQ(ReadFile(Path()), "[B]\nz=3\n[A]\nw=4\n");
}

TEST_F(ProfileTest, WriteRefusesWhatWouldBreakTheFile) {
    const std::string before = "[ScSave Section]\nCharCnt=2\n";
    WriteFile(Path(), before);
    // Written as given, this value would add a section and an entry of its own. The section name
    // with a line break and the key with an equals sign would likewise not read back as the names
    // passed in.
    EXPECT_FALSE(WriteProfileString(Path().c_str(), "ScSave Section", "CharCnt", "3\n[Evil]\nx=1"));
    EXPECT_FALSE(WriteProfileString(Path().c_str(), "ScSave\r\nSection", "CharCnt", "3"));
    EXPECT_FALSE(WriteProfileString(Path().c_str(), "ScSave Section", "Char=Cnt", "3"));
    EXPECT_FALSE(WriteProfileString(Path().c_str(), "", "CharCnt", "3"));
    EXPECT_FALSE(WriteProfileString(TempDir().c_str(), "ScSave Section", "CharCnt", "3"));   // a directory
    // The portable writer does not make missing folders; the plat call tested further down does.
    EXPECT_FALSE(WriteProfileString((TempDir() + "/no/such/dir/x.ini").c_str(), "S", "k", "1"));
    EXPECT_EQ(ReadFile(Path()), before);
    // No temporary files are left behind.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(TempDir())) entries += e.is_regular_file();
    // The one entry is the settings file itself. A lock or temporary file left in this directory
    // would raise the count.
    EXPECT_EQ(entries, 1);
}

TEST_F(ProfileTest, HugeFilesAreCopiedWhole) {
    std::string big;
    // Values run from 0 to 699 characters, so line ends fall at many different offsets. The file
    // comes to about 18 MB, below the 32 MiB bound tested further down.
    for (int i = 0; i < 50000; ++i) big += "[S" + std::to_string(i) + "]\nkey=" + std::string(i % 700, 'v') + "\n";
    big += std::string(300000, 'L') + "\n";
    WriteFile(Path(), big);
    ASSERT_TRUE(WriteProfileString(Path().c_str(), "ScSave Section", "CharCnt", "4"));
    // The last line of the big file has no equals sign and no section to do with the entry, yet it
    // must come through whole, with the new section after it.
    EXPECT_EQ(ReadFile(Path()), big + "[ScSave Section]\nCharCnt=4\n");
}

TEST_F(ProfileTest, PlatformCallsUseTheProfileDirectoryAndMakeIt) {
    plat::headless::SetProfileSource(plat::headless::ProfileSource::Files);
    const std::string dir = TempDir() + "/config/nelisav";
    plat::headless::SetProfileDirectory(dir.c_str());
    // Nothing exists yet, neither the file nor the two folders above it, and the read gives the
    // default. The write below then has to make both folders.
    EXPECT_EQ(plat::GetPrivateProfileIntA("ScSave Section", "CharCnt", 2, "NELISAV.INI"), 2u);
    EXPECT_TRUE(plat::WritePrivateProfileStringA("ScSave Section", "CharCnt", "5", "NELISAV.INI"));
    EXPECT_EQ(ReadFile(dir + "/NELISAV.INI"), "[ScSave Section]\nCharCnt=5\n");
    EXPECT_EQ(plat::GetPrivateProfileIntA("ScSave Section", "CharCnt", 2, "NELISAV.INI"), 5u);
    // Names that are not plain file names cannot reach outside the directory.
    EXPECT_FALSE(plat::WritePrivateProfileStringA("S", "k", "1", "../escape.ini"));
    EXPECT_FALSE(plat::WritePrivateProfileStringA("S", "k", "1", ".."));
    EXPECT_FALSE(std::filesystem::exists(TempDir() + "/config/escape.ini"));
    // This path would lead back to the file that holds 5. Getting 2 shows that the name is
    // refused, not that the file is missing.
    EXPECT_EQ(plat::GetPrivateProfileIntA("ScSave Section", "CharCnt", 2, "../nelisav/NELISAV.INI"), 2u);

    // With this source the number comes from the call and not from the file: -3 reads as
    // 4294967293, although the file still holds 5.
    plat::headless::SetProfileSource(plat::headless::ProfileSource::Value, -3);
    EXPECT_EQ(plat::GetPrivateProfileIntA("ScSave Section", "CharCnt", 2, "NELISAV.INI"), 0xFFFFFFFDu);
    plat::headless::SetProfileSource(plat::headless::ProfileSource::Absent);
    EXPECT_EQ(plat::GetPrivateProfileIntA("ScSave Section", "CharCnt", 2, "NELISAV.INI"), 2u);
}

}  // namespace

namespace {

// The saver may run on a small stack (ulimit -s 64): reading and saving the
// settings file keep their buffers off it.
TEST_F(ProfileTest, ReadAndSaveFitInASmallStack) {
    // The comment line of 200000 characters is longer than the whole stack given to the thread, so
    // a line buffer kept there would overflow it.
    plat::headless::SetProfileSource(plat::headless::ProfileSource::Files);
    plat::headless::SetProfileDirectory(TempDir().c_str());
    WriteFile(Path(), "; " + std::string(200000, 'x') + "\n[ScSave Section]\nCharCnt=4\n");
    // The starting values differ from the expected ones, so a call that did nothing shows. The
    // thread only fills these in; the checks run on the test's own thread after the join.
    struct Outcome { plat::Uint read = 0; plat::Bool saved = plat::False; plat::Uint after = 0; } outcome;
    auto body = [](void* arg) -> void* {
        auto* o = static_cast<Outcome*>(arg);
        o->read = plat::GetPrivateProfileIntA("ScSave Section", "CharCnt", 2, "NELISAV.INI");
        o->saved = plat::WritePrivateProfileStringA("ScSave Section", "CharCnt", "6", "NELISAV.INI");
        o->after = plat::GetPrivateProfileIntA("ScSave Section", "CharCnt", 2, "NELISAV.INI");
        return nullptr;
    };
#if defined(__SANITIZE_ADDRESS__)
    constexpr size_t StackBytes = 256 * 1024;   // the sanitizer's frames are several times larger
#else
    // Less than the 64 KiB named above, which leaves some of that for what else the program has on
    // its stack.
    constexpr size_t StackBytes = 48 * 1024;
#endif
    pthread_attr_t attr;
    ASSERT_EQ(::pthread_attr_init(&attr), 0);
    // The call refuses a size below the system's minimum. Without the check the thread would run
    // with the default stack and prove nothing.
    ASSERT_EQ(::pthread_attr_setstacksize(&attr, StackBytes), 0);
    pthread_t thread;
    ASSERT_EQ(::pthread_create(&thread, &attr, body, &outcome), 0);
    // The thread writes to a local of this function, so it must have ended before the results are
    // read or the function returns.
    ASSERT_EQ(::pthread_join(thread, nullptr), 0);
    ::pthread_attr_destroy(&attr);
    EXPECT_EQ(outcome.read, 4u);
    EXPECT_TRUE(outcome.saved);
    EXPECT_EQ(outcome.after, 6u);
}

TEST_F(ProfileTest, AFileThatCannotBeWrittenIsReportedAndTheReadStillGivesTheDefault) {
    plat::headless::SetProfileSource(plat::headless::ProfileSource::Files);
    const std::string blocker = TempDir() + "/not-a-directory";
    { FILE* f = std::fopen(blocker.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
    // A path through a regular file cannot be made into a folder, whatever rights the test runs
    // with. Taking away permissions would not stop a run as root.
    const std::string dir = blocker + "/nelisav";
    plat::headless::SetProfileDirectory(dir.c_str());
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(plat::WritePrivateProfileStringA("ScSave Section", "CharCnt", "3", "NELISAV.INI"));
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("cannot write the settings file"), std::string::npos) << said;
    // The message must name the place as well as the failure, so the user can tell which folder is
    // meant.
    EXPECT_NE(said.find(dir), std::string::npos) << said;
    EXPECT_EQ(plat::GetPrivateProfileIntA("ScSave Section", "CharCnt", 2, "NELISAV.INI"), 2u);
}

}  // namespace

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* const Section = "ScSave Section";
const char* const Key = "CharCnt";

// Saves the entry and turns the outcome into text, so one comparison covers success and the reason
// for failure. The pointer starts as null, which shows up as its own text if the writer fails
// without giving a reason.
std::string Why(const std::string& path, const char* value = "3") {
    const char* why = nullptr;
    if (WriteProfileString(path.c_str(), Section, Key, value, &why)) return "saved";
    return why ? why : "(no reason)";
}

// Directory iteration has no fixed order, so the names are sorted before they are compared with a
// list.
std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// UTF-16 of ASCII text, with the byte-order mark.
std::string Utf16(const std::string& ascii, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // Each character becomes two bytes, one of them zero: A is 00 41 in big-endian order and 41 00
    // in little-endian. The braces build the string from characters, so the zero does not end it.
    for (char c : ascii) out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return out;
}

TEST_F(ProfileTest, WhatIsNoRegularFileReadsAsMissingWithoutWaitingAndIsNotWrittenOver) {
    ::alarm(20);   // a read that waits on the FIFO ends the test run instead of hanging it
    const std::string fifo = TempDir() + "/fifo", dir = TempDir() + "/dir";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir);
    struct Case { std::string what, target, reason; };
    const Case cases[] = {
        {"a FIFO", fifo, "it is not a regular file"},
        {"a link to /dev/null", "/dev/null", "it is not a regular file"},
        {"a link to a directory", dir, "it is a directory"},
    };
    for (const Case& c : cases) {
        // Removes a link from the case before, not what it points to.
        std::filesystem::remove(Path());
        // The FIFO itself is moved into place and moved back afterwards, so it is still there for
        // the list of names at the end.
        if (c.target == fifo) std::filesystem::rename(fifo, Path());
        else std::filesystem::create_symlink(c.target, Path());
        EXPECT_EQ(ReadProfileInt(Path().c_str(), Section, Key, 2), 2u) << c.what;
        EXPECT_EQ(Why(Path()), c.reason) << c.what;
        if (c.target == fifo) {
            EXPECT_TRUE(std::filesystem::is_fifo(Path()));
            std::filesystem::rename(Path(), fifo);
        } else {
            // A save that renamed a new file over the path would have put a regular file where the
            // link was.
            EXPECT_TRUE(std::filesystem::is_symlink(Path())) << c.what;
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    // The name NELISAV.INI is the link of the last case. No lock or temporary file may appear
    // beside it, as the refusal comes before any is left.
    EXPECT_EQ(Names(TempDir()), (std::vector<std::string>{"NELISAV.INI", "dir", "fifo"}));
    ::alarm(0);
}

TEST_F(ProfileTest, TheTellingErrorReachesTheUserNotAStaleOne) {
    plat::headless::SetProfileSource(plat::headless::ProfileSource::Files);
    const std::string dir = TempDir() + "/config";
    std::filesystem::create_directories(dir);
    // The settings name leads to a directory, so the save must fail. Its folder exists already,
    // and an attempt to make it can leave the error "File exists" behind, which is not the one to
    // report.
    std::filesystem::create_directory_symlink(TempDir(), dir + "/NELISAV.INI");
    plat::headless::SetProfileDirectory(dir.c_str());
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(plat::WritePrivateProfileStringA(Section, Key, "3", "NELISAV.INI"));
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("it is a directory"), std::string::npos) << said;
    EXPECT_EQ(said.find("File exists"), std::string::npos) << said;
    // One failure gives one line, not one for each step that went wrong.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;

    plat::headless::SetProfileDirectory("");   // no home to keep it in
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(plat::WritePrivateProfileStringA(Section, Key, "3", "NELISAV.INI"));
    said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("NELISAV.INI: there is no folder for it"), std::string::npos) << said;
}

TEST_F(ProfileTest, ByteOrderMarksAreReadPastAndKept) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Case { std::string before, after; };
    // If the mark were taken as part of the first line, the header there would not be recognised:
    // the read would give the default and the save would add a second section. The file that holds
    // only the mark keeps it at the front, before the new section.
    const Case cases[] = {
        {bom + "[ScSave Section]\nCharCnt=5\n", bom + "[ScSave Section]\nCharCnt=3\n"},
        {bom + "[ScSave Section]\r\nCharCnt=5\r\n[B]\r\n", bom + "[ScSave Section]\r\nCharCnt=3\r\n[B]\r\n"},
        {bom, bom + "[ScSave Section]\nCharCnt=3\n"},
        {bom + "[A]\nx=1", bom + "[A]\nx=1\n[ScSave Section]\nCharCnt=3\n"},
    };
    for (const Case& c : cases) {
        WriteFile(Path(), c.before);
        // Files without the entry read as the default 2.
        uint32_t stored = c.before.find("CharCnt") != std::string::npos ? 5u : 2u;
        EXPECT_EQ(ReadProfileInt(Path().c_str(), Section, Key, 2), stored) << c.before;
        ASSERT_EQ(Why(Path()), "saved");
        EXPECT_EQ(ReadFile(Path()), c.after);
    }
}

TEST_F(ProfileTest, Utf16FilesAreReadAndWrittenBackInTheirOwnEncoding) {
    for (bool big : {false, true}) {
        // Non-ASCII text beside the entry: a kana, a pair of surrogates, one unpaired surrogate.
        std::string unusual = big ? std::string("\x30\xCE\xD8\x3D\xDE\x00\xDC\x01\x00\n", 10)
                                  : std::string("\xCE\x30\x3D\xD8\x00\xDE\x01\xDC\n\x00", 10);
        // The helper puts a mark before each piece, so substr(2) cuts it off and the next line
        // adds a single one at the front. The odd characters follow a semicolon on one line; their
        // literal has an explicit length of 10 bytes because it contains zeros.
        std::string before = Utf16("; ", big) .substr(2) + unusual;
        before = Utf16("", big) + before + Utf16("[ScSave Section]\r\nCharCnt=5\r\nOther=1\r\n", big).substr(2);
        WriteFile(Path(), before);
        EXPECT_EQ(ReadProfileInt(Path().c_str(), Section, Key, 2), 5u) << big;
        ASSERT_EQ(Why(Path()), "saved");
        std::string after = before;
        // The first 5 in the file is the entry's value, and only its two bytes may change. The
        // literal is written in two parts because \05 in one would be read as a single octal
        // character.
        after.replace(after.find(big ? std::string("\0" "5", 2) : std::string("5\0", 2)), 2,
                      big ? std::string("\0" "3", 2) : std::string("3\0", 2));
        EXPECT_EQ(ReadFile(Path()), after) << big;

        // A new section goes in as UTF-16 too.
        WriteFile(Path(), Utf16("[A]\nx=1\n", big));
        ASSERT_EQ(Why(Path()), "saved");
        // Comparing with the encoded whole also shows that no second mark is written before the
        // added section.
        EXPECT_EQ(ReadFile(Path()), Utf16("[A]\nx=1\n[ScSave Section]\nCharCnt=3\n", big));
        EXPECT_EQ(ReadProfileInt(Path().c_str(), Section, Key, 2), 3u);

        // Half a character at the end: read as far as it goes, never rewritten.
        const std::string odd = Utf16("[ScSave Section]\nCharCnt=4\n", big) + "x";
        WriteFile(Path(), odd);
        EXPECT_EQ(ReadProfileInt(Path().c_str(), Section, Key, 2), 4u);
        EXPECT_EQ(Why(Path()), "it is UTF-16 but ends in half a character");
        EXPECT_EQ(ReadFile(Path()), odd);
    }
}

TEST_F(ProfileTest, AReadOnlyFileIsLeftAsItIs) {
    const std::string before = "[ScSave Section]\nCharCnt=5\n";
    WriteFile(Path(), before);
    ASSERT_EQ(::chmod(Path().c_str(), 0444), 0);
    // Replacing a file by renaming needs write permission on the folder only, so the mode alone
    // would not stop such a save. The writer has to look at it and refuse.
    EXPECT_EQ(Why(Path()), "it is read-only");
    EXPECT_EQ(ReadFile(Path()), before);
    struct stat st {};
    ASSERT_EQ(::stat(Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(Names(TempDir()), std::vector<std::string>{"NELISAV.INI"});   // not even a lock file
    EXPECT_EQ(ReadProfileInt(Path().c_str(), Section, Key, 2), 5u);
}

TEST_F(ProfileTest, ALinkIsWrittenThroughAndStays) {
    const std::string dots = TempDir() + "/dotfiles";
    std::filesystem::create_directories(dots);
    WriteFile(dots + "/nelisav.ini", "[A]\r\nx=1\r\n");
    ::chmod((dots + "/nelisav.ini").c_str(), 0640);
    // The path leads to link2 and from there to dotfiles/nelisav.ini. Each relative target counts
    // from the folder of the link that holds it.
    std::filesystem::create_symlink("link2", Path());                       // relative, through a second link
    std::filesystem::create_symlink("dotfiles/nelisav.ini", TempDir() + "/link2");
    ASSERT_EQ(Why(Path()), "saved");
    EXPECT_TRUE(std::filesystem::is_symlink(Path()));
    EXPECT_EQ(std::filesystem::read_symlink(Path()), "link2");
    EXPECT_EQ(ReadFile(dots + "/nelisav.ini"), "[A]\r\nx=1\r\n[ScSave Section]\r\nCharCnt=3\r\n");
    // The mode set above, 0640, must survive the save.
    EXPECT_EQ(std::filesystem::status(dots + "/nelisav.ini").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
              std::filesystem::perms::group_read);
    // The lock stands beside the real file, not beside the link, so programs that reach the file
    // by different links meet at the same lock.
    EXPECT_EQ(Names(dots), (std::vector<std::string>{"nelisav.ini", "nelisav.ini.lock"}));

    // A link to a file not made yet makes it.
    std::filesystem::remove(Path());
    std::filesystem::create_symlink("dotfiles/new.ini", Path());
    ASSERT_EQ(Why(Path(), "4"), "saved");
    EXPECT_EQ(ReadFile(dots + "/new.ini"), "[ScSave Section]\nCharCnt=4\n");
    EXPECT_EQ(ReadProfileInt(Path().c_str(), Section, Key, 2), 4u);

    std::filesystem::remove(Path());
    std::filesystem::create_symlink("NELISAV.INI", Path());   // a loop
    // The link points to itself, so it never resolves and the system's own text for ELOOP is the
    // reason given.
    EXPECT_EQ(Why(Path()), std::strerror(ELOOP));
}

TEST_F(ProfileTest, WritersTakeTurnsSoNoneLosesAnother) {
    WriteFile(Path(), "[ScSave Section]\nCharCnt=2\n");
    constexpr int Writers = 4, Rounds = 40;
    pid_t children[Writers];
    for (int w = 0; w < Writers; ++w) {
        // Real processes, each with a key of its own in the same file. A save reads the file and
        // writes it back whole, so two that overlapped without a lock could drop each other's
        // entry.
        children[w] = ::fork();
        ASSERT_GE(children[w], 0);
        // The child leaves with _exit, which skips the exit handlers and static destructors it
        // shares with the test program. In the loop the save stands before && ok, so an early
        // failure is remembered but later rounds still run.
        if (children[w] == 0) {
            std::string key = "Writer" + std::to_string(w);
            bool ok = true;
            for (int r = 0; r < Rounds; ++r)
                ok = WriteProfileString(Path().c_str(), Section, key.c_str(), std::to_string(r).c_str()) && ok;
            ::_exit(ok ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Rounds count from 0, so the last value of each writer is 39. A lost key would read as the
    // default, -1 taken as 4294967295.
    for (int w = 0; w < Writers; ++w)
        EXPECT_EQ(ReadProfileInt(Path().c_str(), Section, ("Writer" + std::to_string(w)).c_str(), -1),
                  static_cast<uint32_t>(Rounds - 1)) << ReadFile(Path());
    EXPECT_EQ(ReadProfileInt(Path().c_str(), Section, Key, 7), 2u);

    // A lock nobody lets go of is not waited for without end (here not at all:
    // the programs wait five seconds, which the outcome does not depend on).
    int held = ::open((Path() + ".lock").c_str(), O_RDWR);
    // Opened without creating it: the lock file must still be there from the saves above.
    ASSERT_GE(held, 0);
    // The lock belongs to this open of the file, so a second open conflicts with it even inside
    // the same process.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const std::string before = ReadFile(Path());
    // The wait is shared by the whole test program, so it is put back for the tests that follow.
    const int wait = plat::portable::profileLockWaitMs;
    plat::portable::profileLockWaitMs = 0;
    EXPECT_EQ(Why(Path()), "another program is saving it");
    plat::portable::profileLockWaitMs = wait;
    EXPECT_EQ(ReadFile(Path()), before);
    ::close(held);
    // Closing the descriptor gave up the lock. The file left on disk holds nobody back, only a
    // lock held on it does.
    EXPECT_EQ(Why(Path()), "saved");
}

TEST_F(ProfileTest, ASaveRemovesWhatKilledSavesLeftAndNothingElse) {
    // Names a save must not take for its own leftovers: another suffix, an ending that is too
    // short, one with a character that is neither letter nor digit, and a leftover of another
    // file. The two names written below end in six letters or digits and do go.
    const std::string keep[] = {"NELISAV.INI.backup", "NELISAV.INI.saving-x", "NELISAV.INI.saving-AbC12!", "other.saving-Ab3dE9"};
    for (const std::string& name : keep) WriteFile(TempDir() + "/" + name, "mine");
    // Cut off in the middle of the entry, as a save killed while writing would leave it.
    WriteFile(TempDir() + "/NELISAV.INI.saving-Ab3dE9", "[ScSave Section]\nCharCnt=");
    WriteFile(TempDir() + "/NELISAV.INI.saving-000000", "");
    ASSERT_EQ(Why(Path()), "saved");
    std::vector<std::string> expected(std::begin(keep), std::end(keep));
    expected.push_back("NELISAV.INI");
    expected.push_back("NELISAV.INI.lock");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(TempDir()), expected);
}

TEST_F(ProfileTest, LinesTheSaveDoesNotChangeStayByteForByte) {
    const std::string longCrlf = "; " + std::string(600, 'n') + "\r\n";
    const std::string blanks(600, ' ');
    struct Case { std::string before, after; uint32_t read; };
    // With the key present twice, the first entry is both the one read and the one replaced. The
    // 600 blanks before CharCnt go because that line is rewritten, while the same blanks on other
    // lines stay. In the last case the header is found behind 600 blanks and has no CharCnt, so
    // the read gives 2 and the entry is added at its end.
    const Case cases[] = {
        {"[ScSave Section]\nCharCnt=5\ncharcnt=6\n", "[ScSave Section]\nCharCnt=3\ncharcnt=6\n", 5},
        {"[ScSave Section]\r\n" + longCrlf + "CharCnt=5\r\n" + longCrlf,
         "[ScSave Section]\r\n" + longCrlf + "CharCnt=3\r\n" + longCrlf, 5},
        {"[ScSave Section]\n" + blanks + "CharCnt=5\n", "[ScSave Section]\nCharCnt=3\n", 5},
        {blanks + "[ScSave Section]\n" + blanks + "x=" + blanks + "1\n",
         blanks + "[ScSave Section]\n" + blanks + "x=" + blanks + "1\nCharCnt=3\n", 2},
    };
    for (const Case& c : cases) {
        WriteFile(Path(), c.before);
        EXPECT_EQ(ReadProfileInt(Path().c_str(), Section, Key, 2), c.read);
        ASSERT_EQ(Why(Path()), "saved");
        EXPECT_EQ(ReadFile(Path()), c.after);
    }
}

TEST_F(ProfileTest, OnlyTheStartOfAHugeFileIsReadAndSuchAFileIsNotRewritten) {
    const std::string head = "[ScSave Section]\nCharCnt=5\n";
    WriteFile(Path(), head);
    // Extending the file adds zero bytes after the entry, which stays within the part that is
    // read.
    ASSERT_EQ(::truncate(Path().c_str(), off_t{2} << 30), 0);   // sparse: 2 GiB that take no room
    EXPECT_EQ(ReadProfileInt(Path().c_str(), Section, Key, 2), 5u);
    EXPECT_EQ(Why(Path()), "it is larger than a settings file can be (32 MiB)");
    EXPECT_EQ(std::filesystem::file_size(Path()), uintmax_t{2} << 30);

    // An entry past the bound is not seen.
    WriteFile(Path(), "");
    // Zeros fill the file up to the bound and the entry is added behind them. It starts on a line
    // of its own, so only its place beyond the bound can hide it.
    ASSERT_EQ(::truncate(Path().c_str(), static_cast<off_t>(plat::portable::MaxProfileBytes)), 0);
    { FILE* f = std::fopen(Path().c_str(), "ab"); std::fputs(("\n" + head).c_str(), f); std::fclose(f); }
    EXPECT_EQ(ReadProfileInt(Path().c_str(), Section, Key, 2), 2u);
}

}  // namespace

#include <functional>

namespace {
int editorRuns = 0;                          // how many more saves meet the editor
std::function<void(const std::string&)> editor;
}  // namespace

// Runs when the writer is about to replace the file and plays another program changing it at that
// moment. With editorRuns at 0 it does nothing, so the other tests, which meet the same hook, are
// not affected.
void MeetTheEditor(const char* path) {
    if (editorRuns > 0 && editor) --editorRuns, editor(path);
}
// An initialiser is the way to run an assignment outside a function. The comma expression sets the
// hook while the program starts, before any test, and gives true as the value.
const bool editorHooked = (plat::portable::profileBeforeReplace = MeetTheEditor, true);

namespace {

TEST_F(ProfileTest, AnEditorsChangeDuringASaveIsKept) {
    struct Case { std::string what; std::function<void(const std::string&)> edit; std::string after; };
    const std::string start = "[ScSave Section]\nCharCnt=5\n";
    // The three ways differ in what the writer can notice: a different file under the same name,
    // the same file with other contents, and no file at all. In each the save must start again
    // from what is there now, so the editor's text stays and only CharCnt becomes 3.
    const Case cases[] = {
        {"saved by renaming a new file in", [](const std::string& p) {
             WriteFile(p + ".editor", "[ScSave Section]\nCharCnt=5\n[Editor]\nnote=1\n");
             std::filesystem::rename(p + ".editor", p);
         }, "[ScSave Section]\nCharCnt=3\n[Editor]\nnote=1\n"},
        {"written in place", [](const std::string& p) { WriteFile(p, "; mine\n[ScSave Section]\nCharCnt=5\n"); },
         "; mine\n[ScSave Section]\nCharCnt=3\n"},
        {"removed", [](const std::string& p) { std::filesystem::remove(p); }, "[ScSave Section]\nCharCnt=3\n"},
    };
    for (const Case& c : cases) {
        WriteFile(Path(), start);
        editor = c.edit;
        // Only the first attempt is disturbed; the one after it finds the file quiet and can
        // finish.
        editorRuns = 1;
        EXPECT_EQ(Why(Path()), "saved") << c.what;
        EXPECT_EQ(ReadFile(Path()), c.after) << c.what;
    }
    // One that never stops is not fought without end; its last change stays.
    int edits = 0;
    editor = [&](const std::string& p) { WriteFile(p, "[ScSave Section]\nCharCnt=" + std::to_string(++edits) + "\n"); };
    // Far more runs than the writer has attempts, so it is the writer that gives up.
    editorRuns = 1000;
    EXPECT_EQ(Why(Path()), "another program kept changing it while it was saved");
    // The file holds the editor's last number, so the save that gave up put nothing over it.
    EXPECT_EQ(ReadFile(Path()), "[ScSave Section]\nCharCnt=" + std::to_string(edits) + "\n");
    // The editor still refers to the local count of this test, so it must not be called after the
    // test returns.
    editorRuns = 0;
    EXPECT_EQ(Names(TempDir()), (std::vector<std::string>{"NELISAV.INI", "NELISAV.INI.lock"}));
}

}  // namespace
