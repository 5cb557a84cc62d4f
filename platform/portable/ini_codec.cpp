// The INI codec: encodings, lines, and the one edit a save makes.
#include "platform/portable/ini_codec.h"

#include <cstring>

#include "platform/portable/profile.h"

namespace plat::portable::ini {

namespace {

// ---- encodings ---------------------------------------------------------

void AppendUnit(std::string* out, unsigned unit) {
    // A unit takes one to three bytes: 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
    if (unit < 0x80) {
        *out += static_cast<char>(unit);
    } else if (unit < 0x800) {
        *out += static_cast<char>(0xC0 | (unit >> 6));
        *out += static_cast<char>(0x80 | (unit & 0x3F));
    } else {   // surrogates too, each on its own, so that unpaired ones survive
        *out += static_cast<char>(0xE0 | (unit >> 12));
        *out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (unit & 0x3F));
    }
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The inverse of AppendUnit. A byte that starts no such sequence (it can only
// come from the caller's own text) stands for the code unit of the same value.
std::string ToUtf16(const std::string& text, bool bigEndian) {
    std::string out;
    // No input byte gives more than one code unit, so two bytes for each, plus the mark, is always
    // enough room.
    out.reserve(text.size() * 2 + 2);
    auto put = [&](unsigned unit) {
        char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    put(0xFEFF);
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        unsigned c = s[i];
        // The length test comes before the read of the next byte, so a sequence cut off at the end
        // of the text falls through to the last branch and its bytes go out one by one.
        if (c >= 0xC0 && c < 0xE0 && i + 1 < n && IsContinuation(s[i + 1])) {
            put(((c & 0x1F) << 6) | (s[i + 1] & 0x3F));
            i += 2;
        } else if (c >= 0xE0 && c < 0xF0 && i + 2 < n && IsContinuation(s[i + 1]) && IsContinuation(s[i + 2])) {
            put(((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
            i += 3;
        } else {
            put(c);
            ++i;
        }
    }
    return out;
}

// ---- lines -------------------------------------------------------------

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// A view into text owned elsewhere: it has no terminator, and holds only while that string lives
// unchanged.
struct Span {
    const char* text;
    size_t length;
};

// Text that is all blanks comes back with length 0, which the callers test for. A '\n' is not a
// blank here; NextLine has already taken it off.
Span Trim(const char* text, size_t length) {
    while (length && IsBlank(*text)) ++text, --length;
    while (length && IsBlank(text[length - 1])) --length;
    return Span{text, length};
}

// ASCII only and free of the locale, so bytes from 0x80 up must match exactly.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `name` is trimmed here; `a` must come trimmed already, as Parse delivers it.
bool SameName(Span a, const char* name) {
    Span b = Trim(name, std::strlen(name));
    if (a.length != b.length) return false;
    for (size_t i = 0; i < a.length; ++i)
        if (Lower(a.text[i]) != Lower(b.text[i])) return false;
    return true;
}

struct Line {
    Span body;     // without its ending
    Span ending;   // "\r\n", "\n", or nothing for a last line without one
    Span whole;    // body and ending
};

// Steps *pos past one line and its ending. "a=1\r\n" has length 5: the body is first 4, then 3
// once the '\r' joins the ending, which is 2 long. A text that ends in a line break gives no extra
// empty line after it.
bool NextLine(const std::string& text, size_t* pos, Line* line) {
    if (*pos >= text.size()) return false;
    const char* start = text.data() + *pos;
    size_t left = text.size() - *pos;
    const char* newline = static_cast<const char*>(std::memchr(start, '\n', left));
    size_t length = newline ? static_cast<size_t>(newline - start) + 1 : left;
    size_t body = newline ? length - 1 : length;
    size_t ending = newline ? 1 : 0;
    // Only a '\r' right before the '\n' belongs to the ending; one elsewhere stays in the body.
    if (newline && body && start[body - 1] == '\r') --body, ++ending;
    *line = Line{{start, body}, {start + body, ending}, {start, length}};
    *pos += length;
    return true;
}

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind;
    Span name;    // section or key name
    Span value;   // key value
};

// Sorts a line by its first '[' or its first '='. "a=b=c" is the key "a" with the value "b=c".
// There is no special case for comments: ";a=1" is a key named ";a", and a line without '=' is
// Other.
ParsedLine Parse(Span text) {
    Span all = Trim(text.text, text.length);
    if (all.length && all.text[0] == '[') {
        const char* close = static_cast<const char*>(std::memchr(all.text + 1, ']', all.length - 1));
        // Without a closing ']' the rest of the line is the name; whatever follows a ']' is
        // ignored.
        size_t nameLength = close ? static_cast<size_t>(close - all.text - 1) : all.length - 1;
        return ParsedLine{LineKind::Section, Trim(all.text + 1, nameLength), {}};
    }
    const char* equals = all.length ? static_cast<const char*>(std::memchr(all.text, '=', all.length)) : nullptr;
    if (!equals) return ParsedLine{LineKind::Other, {}, {}};
    size_t keyLength = static_cast<size_t>(equals - all.text);
    return ParsedLine{LineKind::Key, Trim(all.text, keyLength), Trim(equals + 1, all.length - keyLength - 1)};
}

// The number at the start of a value, as the Win32 profile read converts it.
Uint NumberOf(Span value) {
    if (value.length >= 2 && (value.text[0] == '"' || value.text[0] == '\'') && value.text[value.length - 1] == value.text[0])
        value = Span{value.text + 1, value.length - 2};
    // From here on: blanks and control characters, one optional sign, then digits up to the first
    // other character. "12abc" gives 12, and "abc" gives 0 rather than the caller's fallback.
    size_t i = 0;
    while (i < value.length && static_cast<unsigned char>(value.text[i]) <= ' ') ++i;
    bool negative = false;
    if (i < value.length && (value.text[i] == '-' || value.text[i] == '+')) negative = value.text[i++] == '-';
    Uint number = 0;
    for (; i < value.length && value.text[i] >= '0' && value.text[i] <= '9'; ++i)
        number = number * 10u + static_cast<Uint>(value.text[i] - '0');
    // The result is unsigned, so a negative number wraps round; the caller gets -5 back by
    // converting to a signed type.
    return negative ? 0u - number : number;
}

void Put(std::string* out, Span s) { out->append(s.text, s.length); }

void PutKeyLine(std::string* out, const char* key, const char* value, const char* ending) {
    *out += key;
    *out += '=';
    *out += value;
    *out += ending;
}

// Null counts as having no line break, so CanHold can pass an absent key or value straight in.
bool HasLineBreak(const char* text) { return text && (std::strchr(text, '\n') || std::strchr(text, '\r')); }

}  // namespace

Document Decode(std::string bytes) {
    Document doc;
    if (bytes.size() > MaxProfileBytes) {
        doc.tooLarge = true;
        bytes.resize(MaxProfileBytes);
    }
    // compare clamps the length to what is there, so a file shorter than the mark simply does not
    // match.
    auto starts = [&](const char* mark, size_t length) { return bytes.compare(0, length, mark, length) == 0; };
    if (starts("\xEF\xBB\xBF", 3)) {
        doc.encoding = Encoding::Utf8Bom;
        doc.text = bytes.substr(3);
    } else if (starts("\xFF\xFE", 2) || starts("\xFE\xFF", 2)) {
        bool big = bytes[0] == '\xFE';
        doc.encoding = big ? Encoding::Utf16Be : Encoding::Utf16Le;
        // The mark is itself two bytes, so the parity of the whole file is that of its text.
        doc.oddByte = bytes.size() % 2 != 0;
        doc.text.reserve(bytes.size());
        // The bound leaves out an odd last byte. It is not in the text, so encoding the text again
        // would lose it; oddByte tells the caller.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            unsigned a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
            AppendUnit(&doc.text, big ? (a << 8 | b) : (b << 8 | a));
        }
    } else {
        doc.text = std::move(bytes);
    }
    return doc;
}

std::string Encode(const Document& doc, const std::string& text) {
    switch (doc.encoding) {
    case Encoding::Utf8Bom: return "\xEF\xBB\xBF" + text;
    case Encoding::Utf16Le: return ToUtf16(text, false);
    case Encoding::Utf16Be: return ToUtf16(text, true);
    case Encoding::Bytes: break;
    }
    return text;
}

Uint FindNumber(const std::string& text, const char* section, const char* key, Uint fallback) {
    bool inSection = false;
    size_t pos = 0;
    Line line;
    while (NextLine(text, &pos, &line)) {
        ParsedLine parsed = Parse(line.body);
        // Each header decides anew, so a later section of the same name is searched too when the
        // earlier one lacks the key. The first matching key ends the search, even when its value
        // is empty.
        if (parsed.kind == LineKind::Section) inSection = SameName(parsed.name, section);
        else if (parsed.kind == LineKind::Key && inSection && SameName(parsed.name, key))
            return parsed.value.length ? NumberOf(parsed.value) : fallback;
    }
    return fallback;
}

std::string Edit(const std::string& text, const char* section, const char* key, const char* value) {
    std::string out;
    out.reserve(text.size() + 64);
    // The file's first line decides the line break used for added lines. lastEnded follows the
    // lines read, held blanks included, while writtenEnded follows only what is already in `out`.
    bool sawLine = false, crlf = false, lastEnded = true;
    bool writtenEnded = true;   // the last line written so far ended with a line break
    bool inTarget = false, sectionFound = false, done = false;
    std::string heldBlanks;     // blank lines at the end of the target section, written after the new key
    auto ending = [&] { return crlf ? "\r\n" : "\n"; };
    auto flushBlanks = [&] {
        out += heldBlanks;
        heldBlanks.clear();
    };
    // Closes the target section. `done` is set even when nothing is written, so that a later
    // section of the same name is left alone.
    auto addKeyHere = [&] {
        if (!done && key && value) {
            // Adding b=2 to "[s]\na=1" must first end the last line, giving "[s]\na=1\nb=2\n";
            // otherwise both keys would share a line.
            if (!writtenEnded) out += ending();
            PutKeyLine(&out, key, value, ending());
            writtenEnded = true;
        }
        done = true;
    };
    size_t pos = 0;
    Line line;
    while (NextLine(text, &pos, &line)) {
        bool ended = line.ending.length != 0;
        if (!sawLine) crlf = line.ending.length == 2, sawLine = true;
        ParsedLine parsed = Parse(line.body);
        if (parsed.kind == LineKind::Section) {
            // The next header ends the target section. The key goes in before the held blanks, so
            // the empty line between the sections stays between them: "[s]\na=1\n\n[t]" becomes
            // "[s]\na=1\nb=2\n\n[t]".
            if (inTarget) {
                addKeyHere();
                flushBlanks();
            }
            inTarget = !done && SameName(parsed.name, section);
            if (inTarget) sectionFound = true;
        }
        // Tested after inTarget is updated, so the section's own header goes as well, and so do
        // its blank and comment lines.
        bool drop = inTarget && !key;   // removing the whole section
        // Only the first copy of the key is the one read, so only it changes.
        bool replace = inTarget && key && parsed.kind == LineKind::Key && SameName(parsed.name, key) &&
                       (!value || !done);
        bool blank = inTarget && Trim(line.body.text, line.body.length).length == 0;
        // The new line keeps the ending of the old one, even if that is none. With a null value
        // nothing is written, and the later copies in this section match too.
        if (replace) {
            flushBlanks();
            if (value) {
                out += key;
                out += '=';
                out += value;
                Put(&out, line.ending);
                writtenEnded = ended;
            }
            done = true;
            lastEnded = value ? ended : true;
            continue;
        }
        if (drop) continue;
        // Whether these blanks end the section is not known until the next line; once the key is
        // settled there is no need to hold them.
        if (blank && !done) {
            Put(&heldBlanks, line.whole);
            lastEnded = ended;
            continue;
        }
        // A further line shows that the held blanks were not the section's last ones, so they go
        // out ahead of it in their old place.
        flushBlanks();
        Put(&out, line.whole);
        lastEnded = writtenEnded = ended;
    }
    // The target section ran to the end of the text, with no later header to close it.
    if (inTarget) addKeyHere();
    // A removal that finds no section falls past this and returns the text unchanged. An empty
    // text gets no leading line break, because lastEnded starts out true.
    if (!sectionFound && key && value) {
        if (!lastEnded) out += ending();
        flushBlanks();
        out += '[';
        out += section;
        out += ']';
        out += ending();
        PutKeyLine(&out, key, value, ending());
    }
    flushBlanks();
    return out;
}

bool CanHold(const char* section, const char* key, const char* value) {
    // The null test on the section must come first, as the searches below need a string. A null
    // key or value is allowed, since Edit takes them as removals.
    if (!section || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
    if (std::strchr(section, ']') || (key && std::strchr(key, '='))) return false;
    return Trim(section, std::strlen(section)).length && (!key || Trim(key, std::strlen(key)).length);
}

}  // namespace plat::portable::ini
