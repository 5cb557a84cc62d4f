// The XScreenSaver settings page offers the count the program takes: its
// slider's bounds, default and end labels are the settings' own numbers.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "host/settings.h"

namespace {

std::string ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The element of the count slider, from its tag to its closing "/>"; empty when there is none.
std::string CountElement(const std::string& page) {
    size_t start = page.find("<number id=\"count\"");
    if (start == std::string::npos) return "";
    size_t end = page.find("/>", start);
    return end == std::string::npos ? "" : page.substr(start, end - start);
}

// The value of an attribute of the element; "(none)" when it has no such attribute.
std::string Attribute(const std::string& element, const std::string& name) {
    std::string key = name + "=\"";
    for (size_t at = element.find(key); at != std::string::npos; at = element.find(key, at + 1)) {
        char before = element[at - 1];
        if (before != ' ' && before != '\n') continue;   // "low" is not the end of "_low-label"
        size_t from = at + key.size();
        return element.substr(from, element.find('"', from) - from);
    }
    return "(none)";
}

std::string Word(int32_t n) {
    const char* const Words[] = {"Zero", "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine"};
    return n >= 0 && n < 10 ? Words[n] : std::to_string(n);
}

TEST(XScreenSaverConfig, TheCountSliderSpansTheSettingsRange) {
    std::string element = CountElement(ReadFile(NELISAV_XSCREENSAVER_CONFIG));
    ASSERT_FALSE(element.empty()) << NELISAV_XSCREENSAVER_CONFIG << " has no count slider";
    EXPECT_EQ(Attribute(element, "arg"), "-count %");
    EXPECT_EQ(Attribute(element, "low"), std::to_string(MinMonsterCount));
    EXPECT_EQ(Attribute(element, "high"), std::to_string(MaxMonsterCount));
    EXPECT_EQ(Attribute(element, "default"), std::to_string(DefaultMonsterCount));
    EXPECT_EQ(Attribute(element, "_low-label"), Word(MinMonsterCount));
    EXPECT_EQ(Attribute(element, "_high-label"), Word(MaxMonsterCount));
}

}  // namespace
