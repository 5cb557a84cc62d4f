// The option table of the desktop program and the parsers of its numbers.
#include "platform/desktop/options.h"

#include <cstdio>
#include <cstring>

#include "host/settings.h"
#include "platform/desktop/i18n.h"
#include "platform/desktop/idle.h"

namespace plat::desktop {
namespace {

enum class Opt { Help, Version, WindowId, Root, Window, Backend, Count, Idle, Scale };

// One row of the option table. A non-null missing is what tells ReadOptions to expect a value, so
// an option that takes none must leave it null.
struct OptionSpec {
    const char* names[3];   // as written, unused ones null
    Opt opt;
    const char* missing;    // the value that must follow is missing (null: takes none)
    int32_t status;         // what a rejection of it exits with
};

// --backend has an empty missing text rather than a null one: it still takes a value, and
// RejectBackend prints its own message instead. The status column is read only when the value is
// absent; a value that is present but bad gets its status at its own case in ReadOptions, so the
// two places have to agree.
constexpr OptionSpec Table[] = {
    {{"-h", "--help", "-help"}, Opt::Help, nullptr, InvalidArguments},
    {{"--version", "-version"}, Opt::Version, nullptr, InvalidArguments},
    {{"-window-id", "--window-id"}, Opt::WindowId, N_("a window id must follow"), InvalidArguments},
    {{"-root", "--root"}, Opt::Root, nullptr, InvalidArguments},
    {{"-window", "--window"}, Opt::Window, nullptr, InvalidArguments},
    {{"--backend", "-backend"}, Opt::Backend, "", BadSessionArgument},
    {{"-count", "--count"}, Opt::Count, N_("a number of monsters must follow"), InvalidArguments},
    {{"-idle", "--idle"}, Opt::Idle, N_("a number of seconds must follow"), BadSessionArgument},
    {{"-scale", "--scale"}, Opt::Scale, N_("a scale must follow"), InvalidArguments},
};

// The monster range as the settings clamp it: its ends are where the clamp stops.
int32_t FewestMonsters() { return ClampMonsterCount(INT32_MIN); }
int32_t MostMonsters() { return ClampMonsterCount(INT32_MAX); }

// Looks arg up by exact spelling; null means it is not an option. *inlineValue is set only for the
// "--backend=" form and points into arg itself. "--backend=" with nothing after it yields an empty
// string, not null, so the next argument is not taken as its value.
const OptionSpec* Find(const char* arg, const char** inlineValue) {
    *inlineValue = nullptr;
    // --backend=NAME as well as --backend NAME.
    if (!std::strncmp(arg, "--backend=", 10)) {
        *inlineValue = arg + 10;
        arg = "--backend";
    }
    // Unused name slots are null and must be skipped before strcmp.
    for (const OptionSpec& spec : Table)
        for (const char* name : spec.names)
            if (name && !std::strcmp(name, arg)) return &spec;
    return nullptr;
}

int32_t RejectBackend(const char* name) {
    std::fprintf(stderr, Tr("nelisav: not a display backend (x11 or wayland): '%s'\n"), name);
    return BadSessionArgument;
}

// Leaves *seconds alone on failure. The range is checked on the 64-bit value before narrowing:
// "86400" passes, "86401" and "0" do not, and a huge number arrives as TooLarge and fails too.
bool ParseIdleSeconds(const char* text, int32_t* seconds) {
    uint64_t v = 0;
    if (!ParseUnsignedDecimal(text, &v) || v < 1 || v > static_cast<uint64_t>(MaxIdleSeconds)) return false;
    *seconds = static_cast<int32_t>(v);
    return true;
}

}  // namespace

// *value is written only on success.
bool ParseUnsignedDecimal(const char* text, uint64_t* value) {
    if (!text || !*text) return false;
    uint64_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        // v is at most 2^32 here, so v * 10 + 9 fits easily in 64 bits. Once capped it stays
        // capped: any further digit takes it above 2^32 again.
        v = v * 10 + static_cast<uint64_t>(*p - '0');
        if (v > TooLarge) v = TooLarge;   // no overflow however many digits follow
    }
    *value = v;
    return true;
}

// 0 also stands for failure, so a literal "0" is treated like unreadable text; main takes 0 as no
// window.
unsigned long ParseXid(const char* text) {
    if (!text || !*text) return 0;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const char* digits = text + 2;
        if (!*digits) return 0;
        uint64_t v = 0;
        for (const char* p = digits; *p; ++p) {
            // Setting bit 0x20 folds upper case to lower: 'F' (0x46) becomes 'f' (0x66), giving
            // 15. Anything else gives -1.
            int d = *p >= '0' && *p <= '9' ? *p - '0' : (*p | 0x20) >= 'a' && (*p | 0x20) <= 'f' ? (*p | 0x20) - 'a' + 10 : -1;
            if (d < 0) return 0;
            v = v * 16 + static_cast<uint64_t>(d);
            // Tested after each digit, so v cannot overflow: 0xFFFFFFFF passes, 0x100000000 is
            // refused at its ninth digit.
            if (v >= TooLarge) return 0;
        }
        return static_cast<unsigned long>(v);
    }
    uint64_t v = 0;
    if (!ParseUnsignedDecimal(text, &v) || v >= TooLarge) return 0;
    return static_cast<unsigned long>(v);
}

// why must already be translated; only the frame around it is translated here.
int32_t Rejected(const char* why, const char* argument, int32_t status) {
    std::fprintf(stderr, Tr("nelisav: %s: '%s' (try 'nelisav --help')\n"), why, argument);
    return status;
}

// Two passes: the first looks only for help and version, the second reads everything else in
// order. *out is written only on success. The text fields point into argv, which must outlive the
// Options. A repeated option overwrites the earlier one.
bool ReadOptions(int argc, char** argv, bool (*knowsBackend)(const char*), Options* out, int32_t* status) {
    Options o;
    // --version alone; help wherever it stands, over any argument that would be refused.
    for (int i = 1; i < argc; ++i) {
        // Values are not skipped in this pass, so "-count --help" shows the help.
        const char* ignored = nullptr;
        const OptionSpec* spec = Find(argv[i], &ignored);
        if (spec && spec->opt == Opt::Help) o.help = true;
        if (spec && spec->opt == Opt::Version && argc == 2) o.version = true;
    }
    if (o.help || o.version) {
        *out = o;
        return true;
    }
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const char* value = nullptr;
        const OptionSpec* spec = Find(a, &value);
        if (!spec || spec->opt == Opt::Version) {   // --version only alone; otherwise the shell's to judge
            // Joined with one blank: "/p" and "123" become "/p 123".
            if (!o.rest.empty()) o.rest += ' ';
            o.rest += a;
            continue;
        }
        if (spec->missing && !value) {
            if (i + 1 >= argc) {
                *status = spec->opt == Opt::Backend ? RejectBackend("") : Rejected(Tr(spec->missing), a, spec->status);
                return false;
            }
            // Whatever comes next is the value, even if it looks like an option: "-count -root" is
            // refused because "-root" is not a number.
            value = argv[++i];
        }
        switch (spec->opt) {
        case Opt::WindowId: o.windowId = value; break;
        case Opt::Root: o.root = true; break;
        case Opt::Window: o.trial = true; break;
        case Opt::Backend:
            // ChosenDisplay dereferences the lookup of this name without a null test, so an
            // unknown name must stop here.
            if (!knowsBackend(value)) {
                *status = RejectBackend(value);
                return false;
            }
            o.backend = value;
            break;
        case Opt::Count: {
            uint64_t n = 0;
            if (!ParseUnsignedDecimal(value, &n)) {
                *status = Rejected(Tr(N_("not a number of monsters")), value);
                return false;
            }
            // Capped before the cast, since n can be 2^32, which would narrow to 0 instead of the
            // largest count.
            o.count = ClampMonsterCount(n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n));
            o.countText = value;
            o.countGiven = true;
            break;
        }
        case Opt::Idle:
            if (!ParseIdleSeconds(value, &o.idleSeconds)) {
                char why[160];
                std::snprintf(why, sizeof why, Tr(N_("not an idle time in whole seconds, 1 to %d")), MaxIdleSeconds);
                *status = Rejected(why, value, BadSessionArgument);
                return false;
            }
            o.idleGiven = true;
            break;
        case Opt::Scale: {
            uint64_t n = 0;
            // Out of range is refused here, not clamped as a count is. 0 cannot be let through, as
            // it means the desktop's own scale.
            if (!ParseUnsignedDecimal(value, &n) || n < 1 || n > static_cast<uint64_t>(MaxScale)) {
                char why[160];
                std::snprintf(why, sizeof why, Tr(N_("not a scale, 1 to %d")), MaxScale);
                *status = Rejected(why, value);
                return false;
            }
            o.scale = static_cast<int32_t>(n);
            o.scaleText = value;
            break;
        }
        // Not reached: help returned after the first pass, and version went to rest above.
        case Opt::Help: case Opt::Version: break;
        }
    }
    *out = o;
    return true;
}

void PrintUsage() {
    // The arguments must follow the order of the %d fields, in each translation too: window size,
    // monster range, largest scale, longest idle time.
    std::printf(Tr(N_("usage: nelisav [-root | -window-id ID | -window] [-count N] [-scale N]\n"
                      "       nelisav [/s | /p ID | /c] [-count N] [-scale N]\n"
                      "       nelisav --idle SECONDS [-count N] [-scale N]\n"
                      "\n"
                      "  -root           draw into $XSCREENSAVER_WINDOW, or the root window\n"
                      "  -window-id ID   draw into the X window ID (decimal, or hex after 0x)\n"
                      "  -window         run in an %dx%d window of its own\n"
                      "  -count N        this run's number of monsters, %d to %d, not saved\n"
                      "  -scale N        on X11, show each pixel of the scene N x N screen\n"
                      "                  pixels large (1 to %d; else the desktop's scale)\n"
                      "  /s              full screen; any input ends it\n"
                      "  /p ID           draw into the X window ID (decimal), as a preview\n"
                      "  /c              the settings dialog (also with no arguments)\n"
                      "  --idle SECONDS  stay in the background and start /s after SECONDS\n"
                      "                  (1 to %d) without input, each time\n"
                      "  -h, --help      this text\n"
                      "  --backend B     the display: x11 or wayland (else wayland when\n"
                      "                  WAYLAND_DISPLAY is set, x11 otherwise)\n"
                      "  --version       the version\n")),
                TrialWidth, TrialHeight, FewestMonsters(), MostMonsters(), MaxScale, MaxIdleSeconds);
}

}  // namespace plat::desktop
