// The desktop program's command line: the number syntaxes agree on what a
// number is (no sign, no blanks, no overflow however many digits), and the
// option table reads each option's value and status as the program promises.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/desktop/options.h"

namespace {

namespace desktop = plat::desktop;

// A number past 32 bits still parses: the result is true with TooLarge in place of the value, so a
// caller can clamp it or refuse it by its own rule. 4294967295 is the last value returned exactly
// and 4294967296 the first to saturate. The 26-digit case would overflow 64 bits as well.
TEST(OptionsTest, DecimalNumbersTakeDigitsOnlyAndSaturateAbove32Bits) {
    struct Case { const char* text; bool ok; uint64_t value; };
    const Case cases[] = {
        {"0", true, 0}, {"6", true, 6}, {"007", true, 7}, {"4294967295", true, 4294967295u},
        {"4294967296", true, desktop::TooLarge}, {"99999999999999999999999999", true, desktop::TooLarge},
        {"+5", false, 0}, {"-5", false, 0}, {"", false, 0}, {" 5", false, 0}, {"5 ", false, 0}, {"5x", false, 0},
        {"0x10", false, 0}, {nullptr, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        // A starting value that no literal in the table equals, so a parse that returned true
        // without storing its result would be noticed.
        uint64_t v = 12345;
        EXPECT_EQ(desktop::ParseUnsignedDecimal(c.text, &v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
}

// Zero is the refusal here, so ParseXid needs no separate flag. Unlike the decimal parser, it
// refuses a number past 32 bits instead of saturating: a cut-off id could name some other window.
// 0x1a reads as 1 * 16 + 10 = 26.
TEST(OptionsTest, WindowIdsAreDecimalOrHexAndAt32Bits) {
    struct Case { const char* text; unsigned long xid; };
    const Case cases[] = {
        {"12", 12}, {"0x1a", 26}, {"0X1A", 26}, {"0xffffffff", 0xFFFFFFFFul}, {"4294967295", 0xFFFFFFFFul},
        {"0x100000000", 0}, {"4294967296", 0}, {"0x", 0}, {"0xg1", 0}, {"-1", 0}, {"+1", 0}, {"0x-1", 0},
        {"", 0}, {nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(desktop::ParseXid(c.text), c.xid);
    }
}

// Given to ReadOptions as its test of backend names, which fixes the answer for these cases: x11
// is accepted, wayland refused.
bool OnlyX11(const char* name) { return std::string(name) == "x11"; }

TEST(OptionsTest, TheTableReadsValuesAndRefusesWithTheOptionsStatus) {
    struct Case {
        std::vector<const char*> args;
        bool ok;
        int32_t status;       // when refused
        // Zero also means the option was not given. That is free to use because a count read is at
        // least 1: even "-count 0" expects 1.
        int32_t count;        // when -count was read
        // Zero is free as the mark for "not given" here too, since "--idle 0" is refused.
        int32_t idle;         // when --idle was read
        // The leftover words joined by single spaces; "-window" is taken out, so "/p -window 123"
        // leaves "/p 123".
        const char* rest;
    };
    const Case cases[] = {
        // a sign is no part of a number for either option
        {{"-count", "+5", "/s"}, false, desktop::InvalidArguments, 0, 0, ""},
        {{"--idle", "+5"}, false, desktop::BadSessionArgument, 0, 0, ""},
        {{"-count", "-3", "/s"}, false, desktop::InvalidArguments, 0, 0, ""},
        // the count is clamped into the monster range, the idle period refused outside its own
        {{"-count", "99", "/s"}, true, 0, 6, 0, "/s"},
        {{"-count", "0", "/s"}, true, 0, 1, 0, "/s"},
        {{"-count", "99999999999999999999", "/s"}, true, 0, 6, 0, "/s"},
        {{"--idle", "86400"}, true, 0, 0, 86400, ""},
        {{"--idle", "86401"}, false, desktop::BadSessionArgument, 0, 0, ""},
        {{"--idle", "0"}, false, desktop::BadSessionArgument, 0, 0, ""},
        {{"-idle"}, false, desktop::BadSessionArgument, 0, 0, ""},
        {{"-count"}, false, desktop::InvalidArguments, 0, 0, ""},
        {{"--backend=x11", "/s"}, true, 0, 0, 0, "/s"},
        {{"--backend", "wayland", "/s"}, false, desktop::BadSessionArgument, 0, 0, ""},
        {{"--backend"}, false, desktop::BadSessionArgument, 0, 0, ""},
        // what no option names is the shell's mode text, in order
        {{"/p", "-window", "123"}, true, 0, 0, 0, "/p 123"},
        {{"--version", "/s"}, true, 0, 0, 0, "--version /s"},
    };
    for (const Case& c : cases) {
        // Element 0 is the program's name, as in main, but no null pointer ends the array.
        // ReadOptions has to stop at the count, above all where an option that wants a value comes
        // last.
        std::vector<char*> argv{const_cast<char*>("nelisav")};
        std::string shown;
        for (const char* a : c.args) {
            argv.push_back(const_cast<char*>(a));
            shown += std::string(" ") + a;
        }
        SCOPED_TRACE(shown);
        desktop::Options o;
        int32_t status = 0;
        ASSERT_EQ(desktop::ReadOptions(static_cast<int>(argv.size()), argv.data(), OnlyX11, &o, &status), c.ok);
        if (!c.ok) {
            // After a refusal only the status is compared; what the options hold by then is left
            // open.
            EXPECT_EQ(status, c.status);
            continue;
        }
        EXPECT_EQ(o.rest, c.rest);
        if (c.count) {
            EXPECT_EQ(o.count, c.count);
        }
        // Checked in every accepted case, so a flag set without its option fails too.
        EXPECT_EQ(o.countGiven, c.count != 0);
        if (c.idle) {
            EXPECT_EQ(o.idleSeconds, c.idle);
        }
        EXPECT_EQ(o.idleGiven, c.idle != 0);
    }
}

// A scale out of range is refused, where a count would be clamped: 9 fails, while "-count 99"
// gives 6. A scale of 0 in an accepted case means none was given.
TEST(OptionsTest, ScaleIsAWholeNumberUpToTheLargestAndKeepsItsText) {
    struct Case { std::vector<const char*> args; bool ok; int32_t scale; };
    const Case cases[] = {
        {{"-scale", "2", "/s"}, true, 2}, {{"--scale", "1", "-window"}, true, 1}, {{"/s"}, true, 0},
        {{"-scale", "8", "/s"}, true, desktop::MaxScale}, {{"-scale", "9", "/s"}, false, 0},
        {{"-scale", "0", "/s"}, false, 0}, {{"-scale", "+2", "/s"}, false, 0}, {{"-scale", "2.0"}, false, 0},
        {{"-scale"}, false, 0},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv{const_cast<char*>("nelisav")};
        std::string shown;
        for (const char* a : c.args) {
            argv.push_back(const_cast<char*>(a));
            shown += std::string(" ") + a;
        }
        SCOPED_TRACE(shown);
        desktop::Options o;
        int32_t status = 0;
        ASSERT_EQ(desktop::ReadOptions(static_cast<int>(argv.size()), argv.data(), OnlyX11, &o, &status), c.ok);
        if (!c.ok) {
            EXPECT_EQ(status, desktop::InvalidArguments);
            continue;
        }
        EXPECT_EQ(o.scale, c.scale);
        // The text pointer is null without the option, so it is tested before the conversion.
        EXPECT_EQ(o.scaleText ? std::stoi(o.scaleText) : 0, c.scale);
    }
}

// The signed count before "-h" would be refused on its own, yet the call must succeed with help
// set. "-version" counts only as the sole argument: with "/s" beside it, the table above expects
// it among the leftover words.
TEST(OptionsTest, HelpWinsWhereverItStandsAndVersionOnlyAlone) {
    char* help[] = {const_cast<char*>("nelisav"), const_cast<char*>("/bogus"), const_cast<char*>("-count"),
                    const_cast<char*>("+1"), const_cast<char*>("-h")};
    desktop::Options o;
    int32_t status = 0;
    ASSERT_TRUE(desktop::ReadOptions(5, help, OnlyX11, &o, &status));
    EXPECT_TRUE(o.help);
    char* version[] = {const_cast<char*>("nelisav"), const_cast<char*>("-version")};
    ASSERT_TRUE(desktop::ReadOptions(2, version, OnlyX11, &o, &status));
    EXPECT_TRUE(o.version);
}

}  // namespace
