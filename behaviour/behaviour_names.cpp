/*
 * Turns a behaviour function pointer back into its source name by a linear search of one static
 * table, so that a trace can print what an actor is running. A function absent from the table
 * comes out as a question mark.
 */
#include "behaviour/behaviour_names.h"

#include "behaviour/hero.h"
#include "behaviour/monster.h"
#include "behaviour/spell.h"

namespace {
struct NamedBehaviour { BehaviourFn fn; const char* name; };
// Stringizing the same token keeps pointer and text in step: B(HeroCast) becomes {HeroCast,
// "HeroCast"}.
#define B(f) {f, #f}
const NamedBehaviour Names[] = {
    B(HeroIdle), B(HeroDecide), B(HeroChooseWalk),
    B(HeroWalkS), B(HeroWalkSW), B(HeroWalkW), B(HeroWalkNW), B(HeroWalkN), B(HeroWalkNE), B(HeroWalkE), B(HeroWalkSE),
    B(HeroSeekTarget), B(HeroCast), B(HeroRecover), B(HeroFlinch),
    B(SpellFly), B(SpellTrailFollow), B(SpellBurst), B(BonusLabelRise),
    B(MonsterEnter), B(MonsterDecide), B(MonsterIdle),
    B(MonsterWalkS), B(MonsterWalkSW), B(MonsterWalkW), B(MonsterWalkNW),
    B(MonsterWalkN), B(MonsterWalkNE), B(MonsterWalkE), B(MonsterWalkSE),
    B(MonsterLeaveS), B(MonsterLeaveSW), B(MonsterLeaveW), B(MonsterLeaveNW),
    B(MonsterLeaveN), B(MonsterLeaveNE), B(MonsterLeaveE), B(MonsterLeaveSE),
    B(MonsterStruck),
};
#undef B
}  // namespace

const char* BehaviourName(BehaviourFn fn) {
    for (const NamedBehaviour& n : Names)
        if (n.fn == fn) return n.name;
    return "?";
}
