// Sprite data: the frame table (452 rectangles on the sheet), the animation
// scripts every behaviour selects from, and the one stepping operation.
#pragma once

#include <array>
#include <cstdint>

#include "engine/actor.h"

struct FrameRect {
    int32_t x, y, width, height;   // sheet pixels; y counts rows up from the sheet's bottom edge
};

constexpr int FrameCount = 452;
constexpr int SheetWidth = 688;
constexpr int SheetHeight = 864;
extern const std::array<FrameRect, FrameCount> FrameTable;

// The script families, in the order the trace names them.
enum class ScriptFamily : uint8_t {
    HeroIdleAnim, HeroWalkAnim, HeroCastStartAnim, HeroCastEndAnim, HeroFlinchAnim,
    SpellFlightAnim, SpellTrailAnim, HitBurstAnim, BonusLabelAnim,
    MonsterWalkAnim, MonsterStruckAnim,
    Count
};
const char* ScriptFamilyName(ScriptFamily family);

// First entries. Hero families are indexed by Direction, monster families by kind and Direction.
extern const AnimScript HeroIdleAnim[8];
extern const AnimScript HeroWalkAnim[8];
extern const AnimScript HeroCastStartAnim[8];
extern const AnimScript HeroCastEndAnim[8];
extern const AnimScript HeroFlinchAnim[8];
extern const AnimScript SpellFlightAnim;
extern const AnimScript SpellTrailAnim;
extern const AnimScript HitBurstAnim;
extern const AnimScript BonusLabelAnim;
extern const AnimScript MonsterWalkAnim[4][8];
extern const AnimScript MonsterStruckAnim[4][8];

// Where a cursor stands: which script of which family, and which entry.
struct ScriptPlace {
    ScriptFamily family;
    int key;     // Direction for hero families, kind * 8 + Direction for monster ones, else 0
    int entry;
};
bool LocateScript(AnimScript cursor, ScriptPlace* place);

// Every script, for tools that walk them all (the contact sheet, the art checks).
struct ScriptInfo {
    ScriptFamily family;
    int key;
    AnimScript first;
    int length;   // entries before the terminator
};
const ScriptInfo* AllScripts(int* count);

// Moves the cursor one entry on; true when it now stands on the terminator.
bool AdvanceAnim(Actor* actor);

// The sheet row that holds a hero Direction's frames.
constexpr int HeroSheetRow(int dir) { return dir <= 4 ? dir : 12 - dir; }

inline const FrameRect& CurrentFrame(const Actor* actor) { return FrameTable[*actor->anim]; }
