// The readers of the desktop's scale: GDK_SCALE's number, Xft.dpi among the
// resources (as Xrm matches them), and Gdk/WindowScalingFactor among an
// XSETTINGS manager's settings in either byte order, past settings of every
// type, never past the data's end.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/x11/x11_scale.h"

namespace {

namespace x11 = plat::x11;

// Text is taken whole or not at all: "2x", " 2" and "1.5" give 0 instead of a leading number, as
// do "0", "-2", an empty string and null. Only too large a number is bent to fit, so "99" comes
// back as MaxScale.
TEST(ScaleTest, GdkScaleIsAWholeNumberFromOne) {
    struct Case { const char* text; int scale; };
    for (Case c : {Case{"2", 2}, Case{"1", 1}, Case{"3", 3}, Case{"0", 0}, Case{"", 0}, Case{nullptr, 0},
                   Case{"2x", 0}, Case{"-2", 0}, Case{" 2", 0}, Case{"1.5", 0}, Case{"99", x11::MaxScale}}) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(x11::ScaleOfEnvironment(c.text), c.scale);
    }
}

// The dpi is divided by 96 and rounded down: 191 gives 1 and 240.5 gives 2. A dpi present but
// below 96 still gives 1, while 0 is kept for resources with no matching entry. The loose "*dpi"
// matches; "XTerm*dpi" belongs to another program and doesn't.
TEST(ScaleTest, XftDpiGivesItsWholeMultipleOf96) {
    struct Case { const char* resources; int scale; };
    for (Case c : {Case{"Xft.dpi:\t192\n", 2}, Case{"Xft.antialias:\t1\nXft.dpi:\t288\nXft.hinting:\t1\n", 3},
                   Case{"Xft.dpi: 191\n", 1}, Case{"Xft.dpi: 144\n", 1}, Case{"Xft.dpi: 96\n", 1},
                   Case{"Xft.dpi: 72\n", 1}, Case{"Xft.dpi: 240.5\n", 2}, Case{"*dpi: 192\n", 2},
                   Case{"Xft.dpi: 100000\n", x11::MaxScale}, Case{"Xft.antialias: 1\n", 0},
                   Case{"XTerm*dpi: 192\n", 0}, Case{"", 0}, Case{nullptr, 0}}) {
        SCOPED_TRACE(c.resources ? c.resources : "(null)");
        EXPECT_EQ(x11::ScaleOfResources(c.resources), c.scale);
    }
}

// An _XSETTINGS_SETTINGS property, written as a manager writes it.
class Settings {
public:
    // Writes the 12-byte header: the byte order mark (1 for most significant first) with three
    // unused bytes, the serial, then the count. Settings follow from offset 12.
    explicit Settings(bool msbFirst) : msb_(msbFirst) {
        bytes_ = {static_cast<uint8_t>(msbFirst ? 1 : 0), 0, 0, 0};
        Card32(7);   // serial
        Card32(0);   // the count, filled in as settings are added
    }
    Settings& Integer(const std::string& name, int32_t v) {
        Head(0, name);
        Card32(static_cast<uint32_t>(v));
        return *this;
    }
    Settings& String(const std::string& name, const std::string& v) {
        Head(1, name);
        Card32(static_cast<uint32_t>(v.size()));
        Padded(v);
        return *this;
    }
    // Four 16-bit channels; with every byte alike, they read the same in either byte order.
    Settings& Colour(const std::string& name) {
        Head(2, name);
        for (int i = 0; i < 8; ++i) bytes_.push_back(0xEE);
        return *this;
    }
    // Returns a copy with the last cut bytes dropped; cut must not exceed the size. The header's
    // count is left alone, so cut data still promises every setting.
    std::vector<uint8_t> Bytes(size_t cut = 0) const {
        return std::vector<uint8_t>(bytes_.begin(), bytes_.end() - static_cast<long>(cut));
    }

private:
    void Card32(uint32_t v) {
        // Shifts run 24, 16, 8, 0 or the reverse: 7 becomes 0 0 0 7 or 7 0 0 0.
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (msb_ ? 24 - 8 * i : 8 * i)));
    }
    // Pads the whole buffer, not the string, to a multiple of 4. This works because everything
    // before the text is already aligned; the length written earlier excludes the padding.
    void Padded(const std::string& s) {
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        while (bytes_.size() % 4) bytes_.push_back(0);
    }
    void Head(uint8_t type, const std::string& name) {
        // The count sits after the 4 order bytes and the 4-byte serial, and is rewritten in place
        // for each setting.
        size_t countAt = 8;
        uint32_t count = ++count_;
        for (int i = 0; i < 4; ++i) bytes_[countAt + i] = static_cast<uint8_t>(count >> (msb_ ? 24 - 8 * i : 8 * i));
        bytes_.push_back(type);
        bytes_.push_back(0);
        uint16_t n = static_cast<uint16_t>(name.size());
        // The name's length takes two bytes in the chosen order: 23 is 0 23 or 23 0.
        bytes_.push_back(static_cast<uint8_t>(msb_ ? n >> 8 : n));
        bytes_.push_back(static_cast<uint8_t>(msb_ ? n : n >> 8));
        Padded(name);
        Card32(3);   // the serial it last changed at
    }
    bool msb_;
    uint32_t count_ = 0;
    std::vector<uint8_t> bytes_;
};

TEST(ScaleTest, XsettingsWindowScalingFactorInEitherByteOrder) {
    for (bool msb : {false, true}) {
        SCOPED_TRACE(msb ? "most significant byte first" : "least significant byte first");
        struct Case { const char* what; std::vector<uint8_t> data; int scale; };
        // The cuts are counted from the end. The last integer setting takes 36 bytes: 4 of type
        // and length, 24 of padded name, 4 of serial, 4 of value. Cutting 41 therefore removes it
        // and 5 bytes of the string before it, leaving "Adw" of "Adwaita". Cutting 5 with the
        // string last spoils only the string, so the factor ahead of it still counts.
        const Case cases[] = {
            {"alone", Settings(msb).Integer("Gdk/WindowScalingFactor", 2).Bytes(), 2},
            {"after a string, a colour and another integer",
             Settings(msb).String("Net/ThemeName", "Adwaita-dark").Colour("Gtk/Colour").Integer("Gdk/UnscaledDPI", 98304)
                 .Integer("Gdk/WindowScalingFactor", 3).Bytes(),
             3},
            {"a name it only begins", Settings(msb).Integer("Gdk/WindowScalingFactorX", 2).Bytes(), 0},
            {"a string of that name", Settings(msb).String("Gdk/WindowScalingFactor", "2").Bytes(), 0},
            {"absent", Settings(msb).String("Net/ThemeName", "Adwaita").Bytes(), 0},
            {"zero", Settings(msb).Integer("Gdk/WindowScalingFactor", 0).Bytes(), 0},
            {"cut in its value", Settings(msb).Integer("Gdk/WindowScalingFactor", 2).Bytes(2), 0},
            {"behind a string cut short",
             Settings(msb).Integer("Gdk/WindowScalingFactor", 2).String("Net/ThemeName", "Adwaita").Bytes(5), 2},
            {"after a string cut short",
             Settings(msb).String("Net/ThemeName", "Adwaita").Integer("Gdk/WindowScalingFactor", 2).Bytes(41), 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // The size passed is that of the shortened copy, so the reader must stop there
            // whatever the count and lengths inside claim.
            EXPECT_EQ(x11::ScaleOfXsettings(c.data.data(), c.data.size()), c.scale);
        }
    }
    EXPECT_EQ(x11::ScaleOfXsettings(nullptr, 0), 0);
}

}  // namespace
