// Frame table and animation scripts, generated at compile time from the sheet's
// grid rules so the data stays readable as rules rather than 452 literal rows.
#include "render/sprites.h"

#include "engine/actor.h"

namespace {

// Each block fills its own run of frame numbers, base + frames per row * row + column. BuildBank
// names frames by the same numbers, so a base changed here must change there too. Higher sheet
// rows have larger y, hence the subtractions: standing row 2, column 3 is t[13] = {96, 296, 32,
// 40}.
constexpr std::array<FrameRect, FrameCount> BuildFrameTable() {
    std::array<FrameRect, FrameCount> t{};
    for (int r = 0; r < 8; ++r)   // hero standing
        for (int c = 0; c < 5; ++c) t[5 * r + c] = {32 * c, 376 - 40 * r, 32, 40};
    for (int r = 0; r < 8; ++r)   // hero walking
        for (int c = 0; c < 8; ++c) t[40 + 8 * r + c] = {160 + 32 * c, 376 - 40 * r, 32, 40};
    // Cast frames are 40 wide and begin right of the 32-wide flinch frame, at 416 + 32 = 448, so c
    // 0 needs its own rectangle.
    for (int r = 0; r < 8; ++r)   // hero flinch (c 0) and cast (c 1..6)
        for (int c = 0; c < 7; ++c)
            t[104 + 7 * r + c] = c == 0 ? FrameRect{416, 368 - 48 * r, 32, 48}
                                        : FrameRect{448 + 40 * (c - 1), 368 - 48 * r, 40, 48};
    for (int j = 0; j < 8; ++j)   // unused block
        for (int k = 0; k < 2; ++k) t[160 + 2 * j + k] = {32 * j, 48 - 48 * k, 32, 48};
    for (int i = 0; i < 13; ++i) t[176 + i] = {376 + 24 * i, 0, 24, 24};   // spell and trail
    // The last row stops three cells in, at frame 201, because 202 begins the monster frames.
    for (int a = 0; a < 3; ++a)   // unused block
        for (int b = 0; b < 5 && 189 + 5 * a + b <= 201; ++b) t[189 + 5 * a + b] = {256 + 32 * b, 64 - 32 * a, 32, 32};
    // Kinds 0 and 1 put two directions side by side (d % 2 picks the half, d / 2 the row); kinds 2
    // and 3 stack four directions in a column. Kind 0, direction 5, column 3 is t[235], at x 96 +
    // 320 = 416 and y 536 - 80 = 456.
    for (int d = 0; d < 8; ++d) {
        for (int c = 0; c < 6; ++c)   // kind 0 walking
            t[202 + 6 * d + c] = {32 * c + 320 * (d % 2), 536 - 40 * (d / 2), 32, 40};
        for (int c = 0; c < 4; ++c)   // kind 0 struck group
            t[250 + 4 * d + c] = {192 + 320 * (d % 2) + 32 * c, 536 - 40 * (d / 2), 32, 40};
        for (int c = 0; c < 5; ++c)   // kind 1 walking
            t[282 + 5 * d + c] = {32 * c + 288 * (d % 2), 672 - 32 * (d / 2), 32, 32};
        for (int c = 0; c < 4; ++c)   // kind 1 struck group
            t[322 + 4 * d + c] = {160 + 288 * (d % 2) + 32 * c, 672 - 32 * (d / 2), 32, 32};
        for (int c = 0; c < 6; ++c)   // kind 2 walking and struck
            t[371 + 6 * d + c] = {32 * c + 192 * (d / 4), 824 - 40 * (d % 4), 32, 40};
        for (int c = 0; c < 4; ++c)   // kind 3 walking and struck
            t[419 + 4 * d + c] = {384 + 128 * (d / 4) + 32 * c, 824 - 40 * (d % 4), 32, 40};
    }
    // Frames 354 to 365 run left to right, then down; 366 to 370 go on below them at x 640, so the
    // burst script can simply count up.
    for (int j = 0; j < 4; ++j)   // hit burst, a 3-wide grid...
        for (int i = 0; i < 3; ++i) t[354 + 3 * j + i] = {576 + 32 * i, 672 - 32 * j, 32, 32};
    for (int k = 0; k < 5; ++k) t[366 + k] = {640, 544 - 32 * k, 32, 32};   // ...whose right column runs on
    t[451] = {256, 0, 64, 16};   // the LevelUp caption
    return t;
}

// Every script of every family in one constant bank, each closed by AnimEnd.
constexpr int BankSize = 650;
constexpr int ScriptTotal = 5 * 8 + 4 + 2 * 32;

// Scripts are appended one at a time: Begin, an Add for each entry, then End, which alone moves on
// to the next script. The bank is built at compile time, so writing past an array stops the build.
struct Bank {
    AnimEntry data[BankSize]{};
    ScriptInfo info[ScriptTotal]{};
    int offset[ScriptTotal]{};
    int used = 0;
    int scripts = 0;

    constexpr void Begin(ScriptFamily family, int key) {
        // The pointer stays null because the bank is still a local object here; BuildScriptTable
        // sets it later from the offset.
        info[scripts] = {family, key, nullptr, 0};
        offset[scripts] = used;
    }
    constexpr void Add(int frame) { data[used++] = static_cast<AnimEntry>(frame); ++info[scripts].length; }
    // The terminator takes a slot in data but is not counted in length.
    constexpr void End() { data[used++] = AnimEnd; ++scripts; }
};

constexpr Bank BuildBank() {
    Bank b;
    for (int d = 0; d < 8; ++d) {
        int r = HeroSheetRow(d);
        b.Begin(ScriptFamily::HeroIdleAnim, d);
        for (int c = 0; c < 5; ++c) b.Add(5 * r + c);
        b.End();
    }
    for (int d = 0; d < 8; ++d) {
        int r = HeroSheetRow(d);
        b.Begin(ScriptFamily::HeroWalkAnim, d);
        for (int c = 0; c < 8; ++c) b.Add(40 + 8 * r + c);
        b.End();
    }
    for (int d = 0; d < 8; ++d) {
        b.Begin(ScriptFamily::HeroCastStartAnim, d);
        // Repeating a frame holds the pose, as AdvanceAnim moves one entry per call.
        for (int n = 0; n < 4; ++n) b.Add(105 + 7 * HeroSheetRow(d));
        b.End();
    }
    for (int d = 0; d < 8; ++d) {
        b.Begin(ScriptFamily::HeroCastEndAnim, d);
        for (int n = 0; n < 2; ++n) b.Add(109 + 7 * HeroSheetRow(d));
        for (int n = 0; n < 4; ++n) b.Add(110 + 7 * HeroSheetRow(d));
        b.End();
    }
    for (int d = 0; d < 8; ++d) {
        b.Begin(ScriptFamily::HeroFlinchAnim, d);
        for (int n = 0; n < 6; ++n) b.Add(104 + 7 * HeroSheetRow(d));
        b.End();
    }
    b.Begin(ScriptFamily::SpellFlightAnim, 0);
    for (int f = 176; f <= 178; ++f) b.Add(f);
    b.End();
    b.Begin(ScriptFamily::SpellTrailAnim, 0);
    for (int f = 176; f <= 188; ++f) b.Add(f);
    b.End();
    b.Begin(ScriptFamily::HitBurstAnim, 0);
    for (int f = 354; f <= 370; ++f) b.Add(f);
    b.End();
    b.Begin(ScriptFamily::BonusLabelAnim, 0);
    for (int n = 0; n < 5; ++n) b.Add(451);
    b.End();
    for (int k = 0; k < 4; ++k)
        for (int d = 0; d < 8; ++d) {
            b.Begin(ScriptFamily::MonsterWalkAnim, k * 8 + d);
            if (k == 0) {
                for (int c = 0; c < 6; ++c) b.Add(202 + 6 * d + c);
            } else if (k == 3) {
                int a = 419 + 4 * d;
                for (int f : {a, a + 2, a, a + 2}) b.Add(f);
            } else {
                int a = k == 1 ? 282 + 5 * d : 371 + 6 * d;
                // Eight entries from five frames: out to a + 2 and back, then out to a + 4 and
                // back, passing a in between.
                for (int f : {a, a + 1, a + 2, a + 1, a, a + 3, a + 4, a + 3}) b.Add(f);
            }
            b.End();
        }
    // Each base is direction 0's last frame in its group: 250 + 3, 322 + 3, 371 + 5, 419 + 3. Kind
    // 2, direction 3 gives 376 + 6 * 3 = 394.
    constexpr int StruckBase[4] = {253, 325, 376, 422};
    constexpr int StruckStride[4] = {4, 4, 6, 4};
    for (int k = 0; k < 4; ++k)
        for (int d = 0; d < 8; ++d) {
            b.Begin(ScriptFamily::MonsterStruckAnim, k * 8 + d);
            b.Add(StruckBase[k] + StruckStride[k] * d);
            b.Add(StruckBase[k] + StruckStride[k] * d);
            b.End();
        }
    return b;
}

constexpr Bank ScriptBank = BuildBank();
// Both sizes must match exactly, terminators included: one more entry in an eight-direction family
// raises BankSize by 8.
static_assert(ScriptBank.used == BankSize && ScriptBank.scripts == ScriptTotal);

// Script indices within the bank, by family.
constexpr int IdleAt = 0, WalkAt = 8, CastStartAt = 16, CastEndAt = 24, FlinchAt = 32;
// These follow the order of the loops in BuildBank and must be changed by hand with it; the
// assertion above checks totals, not order.
constexpr int FlightAt = 40, TrailAt = 41, BurstAt = 42, LabelAt = 43, MonsterWalkAt = 44, MonsterStruckAt = 76;

constexpr AnimScript ScriptStart(int index) { return ScriptBank.data + ScriptBank.offset[index]; }

struct ScriptTable {
    ScriptInfo info[ScriptTotal];
};
// The bank is constant, so its script records are copied to receive their first pointers.
ScriptTable BuildScriptTable() {
    ScriptTable t{};
    for (int i = 0; i < ScriptTotal; ++i) {
        t.info[i] = ScriptBank.info[i];
        t.info[i].first = ScriptStart(i);
    }
    return t;
}
const ScriptTable Scripts = BuildScriptTable();

}  // namespace

const std::array<FrameRect, FrameCount> FrameTable = BuildFrameTable();

// One row of eight directions. The argument is pasted without parentheses, so keep it a plain sum.
#define EIGHT(at) {ScriptStart(at), ScriptStart(at + 1), ScriptStart(at + 2), ScriptStart(at + 3), \
                   ScriptStart(at + 4), ScriptStart(at + 5), ScriptStart(at + 6), ScriptStart(at + 7)}
const AnimScript HeroIdleAnim[8] = EIGHT(IdleAt);
const AnimScript HeroWalkAnim[8] = EIGHT(WalkAt);
const AnimScript HeroCastStartAnim[8] = EIGHT(CastStartAt);
const AnimScript HeroCastEndAnim[8] = EIGHT(CastEndAt);
const AnimScript HeroFlinchAnim[8] = EIGHT(FlinchAt);
const AnimScript SpellFlightAnim = ScriptStart(FlightAt);
const AnimScript SpellTrailAnim = ScriptStart(TrailAt);
const AnimScript HitBurstAnim = ScriptStart(BurstAt);
const AnimScript BonusLabelAnim = ScriptStart(LabelAt);
// Row k starts 8 * k scripts into the family, matching the key k * 8 + d.
const AnimScript MonsterWalkAnim[4][8] = {EIGHT(MonsterWalkAt), EIGHT(MonsterWalkAt + 8),
                                          EIGHT(MonsterWalkAt + 16), EIGHT(MonsterWalkAt + 24)};
const AnimScript MonsterStruckAnim[4][8] = {EIGHT(MonsterStruckAt), EIGHT(MonsterStruckAt + 8),
                                            EIGHT(MonsterStruckAt + 16), EIGHT(MonsterStruckAt + 24)};
#undef EIGHT

// Names are looked up by enum value, so both lists must keep the same order.
const char* ScriptFamilyName(ScriptFamily family) {
    static const char* const names[] = {
        "HeroIdleAnim", "HeroWalkAnim", "HeroCastStartAnim", "HeroCastEndAnim", "HeroFlinchAnim",
        "SpellFlightAnim", "SpellTrailAnim", "HitBurstAnim", "BonusLabelAnim",
        "MonsterWalkAnim", "MonsterStruckAnim"};
    auto i = static_cast<unsigned>(family);
    return i < static_cast<unsigned>(ScriptFamily::Count) ? names[i] : "?";
}

bool LocateScript(AnimScript cursor, ScriptPlace* place) {
    if (cursor < ScriptBank.data || cursor >= ScriptBank.data + BankSize) return false;
    int at = static_cast<int>(cursor - ScriptBank.data);
    // Offsets ascend, so the first match from the end is the script holding the cursor. Slot 7
    // gives script 1 (offset 6), entry 1; a cursor on a terminator reports entry == length.
    for (int i = ScriptTotal - 1; i >= 0; --i) {
        if (ScriptBank.offset[i] <= at) {
            *place = {ScriptBank.info[i].family, ScriptBank.info[i].key, at - ScriptBank.offset[i]};
            return true;
        }
    }
    return false;
}

const ScriptInfo* AllScripts(int* count) {
    *count = ScriptTotal;
    return Scripts.info;
}

// On true the cursor rests on the terminator: choose a new script before CurrentFrame uses it as a
// frame index. Another step would run into the next script in the bank.
bool AdvanceAnim(Actor* actor) {
    ++actor->anim;
    return *actor->anim == AnimEnd;
}
