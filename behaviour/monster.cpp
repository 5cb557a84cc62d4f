// The monster life cycle. South and east walkers turn to leave at the view's
// edges, the diagonal ones at the playfield's: in a preview the two differ.
#include "behaviour/monster.h"

#include "behaviour/hero.h"
#include "behaviour/shake.h"
#include "engine/random.h"


namespace {

// The bat is 16 px shorter when drawn, so its feet sort like the others'.
void ApplyDepthRule(Actor* m) { m->depth = m->mode == KindBat ? m->y - 16 : m->y; }

void SelectWalk(Actor* m, uint16_t dir) {
    m->dir = dir;
    SelectMonsterWalkScript(m);
}

// Edge tests, as a list of at most two walls per direction.
enum Edge : uint8_t { NoEdge, LeftOut, TopOut, RightOfView, RightOfPlay, BelowView, BelowPlay };
struct MonsterStep {
    int8_t sx, sy;          // also: depth follows y when sy is not 0
    Edge leave1, leave2;    // walker turns to its leaver
};
const MonsterStep MonsterSteps[8] = {
    /* S  */ {0, +1, BelowView, NoEdge},
    /* SW */ {-1, +1, LeftOut, BelowPlay},
    /* W  */ {-1, 0, LeftOut, NoEdge},
    /* NW */ {-1, -1, LeftOut, TopOut},
    /* N  */ {0, -1, TopOut, NoEdge},
    /* NE */ {+1, -1, RightOfPlay, TopOut},
    /* E  */ {+1, 0, RightOfView, NoEdge},
    /* SE */ {+1, +1, RightOfPlay, BelowPlay},
};

// Positions are top-left corners, so the far edges are tested against the limit less the scaled
// size: with a play width of 640 and a scaled width of 64, RightOfPlay first holds at x = 577.
// NoEdge falls to the default and never fires.
bool AtEdge(const Scene& scene, Edge e, const Actor* m, int32_t scaledWidth, int32_t scaledHeight) {
    switch (e) {
    case LeftOut: return m->x < 0;
    case TopOut: return m->y < 0;
    case RightOfView: return scene.viewWidth - scaledWidth < m->x;
    case RightOfPlay: return scene.playWidth - scaledWidth < m->x;
    case BelowView: return scene.viewHeight - scaledHeight < m->y;
    case BelowPlay: return scene.playHeight - scaledHeight < m->y;
    default: return false;
    }
}

// A leaver is fully outside once past these; tested before the tick's move.
bool OutsidePlayfield(const Scene& scene, uint16_t dir, const Actor* m, int32_t scaledWidth, int32_t scaledHeight) {
    // Going left or up takes a whole scaled frame beyond zero, going right or down just the
    // playfield's size. A diagonal leaver is outside as soon as one axis is.
    const MonsterStep& s = MonsterSteps[dir];
    bool outX = (s.sx < 0 && m->x < -scaledWidth) || (s.sx > 0 && m->x > scene.playWidth);
    bool outY = (s.sy < 0 && m->y < -scaledHeight) || (s.sy > 0 && m->y > scene.playHeight);
    return outX || outY;
}

// A spell's strike only sets the state; the monster notices it here on its own tick and starts
// shaking. The 7 counts plays of the struck script, not ticks. Callers must return at once on
// true, or they would move the monster and could replace the behaviour just set.
bool CheckStruck(Actor* m) {
    if (m->state != StateStruck) return false;
    m->counter = 7;
    SelectMonsterStruckScript(m);
    SetBehaviour(m, MonsterStruck);
    return true;
}

// The speed follows the scale in whole pixels: scale 200 and dx 4 give 200 * 4 / 100 = 8 pixels a
// tick.
void StepMonster(Actor* m, const MonsterStep& s) {
    if (AdvanceAnim(m)) SelectMonsterWalkScript(m);
    m->x += s.sx * (m->scale * m->dx / 100);
    m->y += s.sy * (m->scale * m->dy / 100);
}

void MonsterWalk(Scene& scene, Actor* m, uint16_t dir) {
    const MonsterStep& s = MonsterSteps[dir];
    // The size is taken before StepMonster advances the animation, so the edge tests below use the
    // frame from before this tick's step.
    const FrameRect& f = CurrentFrame(m);
    int32_t scaledWidth = ScalePct(m->scale, f.width);
    int32_t scaledHeight = ScalePct(m->scale, f.height);
    if (CheckStruck(m)) return;
    StepMonster(m, s);
    if (s.sy != 0) ApplyDepthRule(m);
    // Only the walls the monster walks toward are tested, so one entering from above with a
    // negative y is not sent off again. The leaver keeps the same direction, and the turning tick
    // skips the hop, the contact test and the count.
    if (AtEdge(scene, s.leave1, m, scaledWidth, scaledHeight) || AtEdge(scene, s.leave2, m, scaledWidth, scaledHeight)) {
        SetBehaviour(m, MonsterLeavers[dir]);
        return;
    }
    MonsterHop(m);
    CheckHeroContact(scene, m);
    if (--m->counter == 0) SetBehaviour(m, MonsterDecide);
}

// A leaver has no step count and does not test for contact with the hero: it walks straight on
// until it is outside or struck.
void MonsterLeave(Scene& scene, Actor* m, uint16_t dir) {
    const MonsterStep& s = MonsterSteps[dir];
    const FrameRect& f = CurrentFrame(m);
    int32_t scaledWidth = ScalePct(m->scale, f.width);
    int32_t scaledHeight = ScalePct(m->scale, f.height);
    if (CheckStruck(m)) return;
    if (OutsidePlayfield(scene, dir, m, scaledWidth, scaledHeight)) {
        // The same actor is used again: MonsterEnter gives it a new kind and a new entry side.
        SetBehaviour(m, MonsterEnter);
        return;
    }
    StepMonster(m, s);
    if (s.sy != 0) m->depth = m->y;   // no bat offset once leaving
    MonsterHop(m);
}

}  // namespace

void SelectMonsterWalkScript(Actor* m) {
    // A kind out of range leaves the current script in place, while a direction out of range falls
    // back to South.
    if (m->mode >= MonsterKindCount) return;
    m->anim = MonsterWalkAnim[m->mode][m->dir < 8 ? m->dir : uint16_t{South}];
}

void SelectMonsterStruckScript(Actor* m) {
    if (m->mode >= MonsterKindCount) return;
    m->anim = MonsterStruckAnim[m->mode][m->dir < 8 ? m->dir : uint16_t{South}];
}

Actor* SpawnMonster(Scene& scene) {
    Actor* m = SpawnActor(scene, MonsterEnter, LayerMonster);
    if (!m) return nullptr;
    // This kind only gives MonsterEnter a frame to measure; the first tick draws another.
    uint16_t kind = NextRandom(scene, MonsterKindCount);
    m->anim = MonsterWalkAnim[kind][South];
    m->mode = kind;
    ApplyDepthRule(m);
    m->flags |= FlagDrawAlways;
    m->flags |= FlagDrawOnce;
    // Parked just outside the view until its first tick places it.
    m->x = scene.viewWidth;
    m->y = scene.viewHeight;
    m->scale = 200;
    m->state = StateRoaming;
    m->dx = 4;
    m->dy = 4;
    m->aux0 = 0;
    return m;
}

void MonsterEnter(Scene& scene, Actor* m) {
    // The size is the previous kind's: the entry offsets use the frame it was showing.
    const FrameRect& f = CurrentFrame(m);
    int32_t frameWidth = f.width, frameHeight = f.height;
    // Clears a targeting left from the previous crossing; HeroSeekTarget passes over monsters that
    // are not roaming.
    m->state = StateRoaming;
    uint16_t kind = NextRandom(scene, MonsterKindCount);
    m->anim = MonsterWalkAnim[kind][South];
    m->mode = kind;
    ApplyDepthRule(m);
    if (NextRandom(scene, 2) == 0) {   // over the top or bottom edge
        // MonsterDecide flips this before it picks, so a monster that came in vertically takes its
        // next walk from the east and west group, and the other way round.
        m->axisToggle = 0;
        m->x = NextRandom(scene, scene.viewWidth - frameWidth);
        // The walk length in ticks is a sixteenth of the draw plus 4: a draw of 479 gives 29 + 4 =
        // 33, and a draw of 0 still gives 4.
        m->counter = static_cast<uint16_t>((NextRandom(scene, scene.viewHeight) >> 4) + 4);
        if (NextRandom(scene, 2) == 0) {
            SelectWalk(m, South);
            m->y = -frameHeight;
            SetBehaviour(m, MonsterWalkS);
        } else {
            SelectWalk(m, North);
            m->y = scene.viewHeight;
            SetBehaviour(m, MonsterWalkN);
        }
        ApplyDepthRule(m);
    } else {   // over the left or right edge
        m->axisToggle = 1;
        m->y = NextRandom(scene, scene.viewHeight - frameHeight);
        ApplyDepthRule(m);
        m->counter = static_cast<uint16_t>((NextRandom(scene, scene.viewWidth) >> 4) + 4);
        if (NextRandom(scene, 2) == 0) {
            SelectWalk(m, East);
            m->x = -frameWidth;
            SetBehaviour(m, MonsterWalkE);
        } else {
            SelectWalk(m, West);
            m->x = scene.viewWidth;
            SetBehaviour(m, MonsterWalkW);
        }
    }
    // The drawn position jumps along with the actor; otherwise it would still name the place it
    // left.
    m->drawnX = m->x;
    m->drawnY = m->y;
}

namespace {
// A walking decision: by bit 0 of axisToggle after its flip, then a, then b.
struct WalkPick { uint16_t dir; bool alongHeight; };
// Only straight South and North measure their length along the playfield's height; the diagonals
// use its width.
const WalkPick MonsterWalkPicks[2][2][2] = {
    {{{South, true}, {SouthEast, false}}, {{North, true}, {NorthWest, false}}},
    {{{East, false}, {NorthEast, false}}, {{West, false}, {SouthWest, false}}},
};
}  // namespace

void MonsterDecide(Scene& scene, Actor* m) {
    if (NextRandom(scene, 2) == 0) {   // pause for two or three plays of the walk script
        m->counter = static_cast<uint16_t>(NextRandom(scene, 2) + 2);
        SelectMonsterWalkScript(m);
        SetBehaviour(m, MonsterIdle);
        return;
    }
    // A pause returns before this flip, so the alternation carries on across pauses. For example,
    // a toggle going from 0 to 1 with a = 1 and b = 0 gives West, with a length drawn from the
    // play width.
    m->axisToggle ^= 1;
    uint16_t a = NextRandom(scene, 2);
    uint16_t b = NextRandom(scene, 2);
    const WalkPick& pick = MonsterWalkPicks[m->axisToggle & 1][a][b];
    m->counter = static_cast<uint16_t>((NextRandom(scene, pick.alongHeight ? scene.playHeight : scene.playWidth) >> 4) + 4);
    SelectWalk(m, pick.dir);
    SetBehaviour(m, MonsterWalkers[pick.dir]);
}

// The counter here counts finished plays of the script, not ticks as in a walk. A pausing monster
// can still be struck, but it does not test for contact with the hero.
void MonsterIdle(Scene&, Actor* m) {
    if (CheckStruck(m)) return;
    MonsterHop(m);
    if (!AdvanceAnim(m)) return;
    --m->counter;
    SelectMonsterWalkScript(m);
    if (m->counter == 0) SetBehaviour(m, MonsterDecide);
}

// Over four ticks a slime's offset runs 4, 8, 4, 0, so a full cycle adds nothing to its path. The
// phase lives in aux0 and goes on from one behaviour to the next. Depth is not touched here.
void MonsterHop(Actor* m) {
    if (m->mode != KindSlime) return;
    switch (m->aux0) {
    case 0: m->aux0 = 1; m->y += 4; break;
    case 1: m->aux0 = 2; m->y += 4; break;
    case 2: m->aux0 = 3; m->y -= 4; break;
    case 3: m->aux0 = 0; m->y -= 4; break;
    default: break;
    }
}

void CheckHeroContact(Scene& scene, Actor* m) {
    // Bonus labels share this layer, so the test relies on the hero being the first actor in it.
    Actor* hero = FirstInLayer(scene, LayerHero);
    int32_t r = ScalePct(m->scale, 16);
    // Distances are compared squared, and the vertical part uses depth rather than y, which leaves
    // the bat's offset in. At scale 200 the reach is 32, so centres exactly 32 apart across at
    // equal depth (1024 <= 1024) still touch. Contact replaces whatever the hero was doing.
    if (SquareSum((hero->x + 20) - (m->x + 16), hero->depth - m->depth) <= r * r) {
        SelectHeroFlinchScript(hero);
        SetBehaviour(hero, HeroFlinch);
    }
}

void MonsterStruck(Scene& scene, Actor* m) {
    ShakeStep(m, &scene.monsterShakeToggle);
    if (!AdvanceAnim(m)) return;
    --m->counter;
    SelectMonsterStruckScript(m);
    if (m->counter == 0) {
        // Nothing may use m as the old monster after this. scene.targetMonster can still point at
        // the record, which SpawnMonster sets back to roaming.
        ReleaseActor(scene, m);
        SpawnMonster(scene);   // takes the record just released, at the layer's tail
    }
}

// A behaviour receives only the scene and the actor, so each direction needs its own function to
// carry it.
void MonsterWalkS(Scene& scene, Actor* m) { MonsterWalk(scene, m, South); }
void MonsterWalkSW(Scene& scene, Actor* m) { MonsterWalk(scene, m, SouthWest); }
void MonsterWalkW(Scene& scene, Actor* m) { MonsterWalk(scene, m, West); }
void MonsterWalkNW(Scene& scene, Actor* m) { MonsterWalk(scene, m, NorthWest); }
void MonsterWalkN(Scene& scene, Actor* m) { MonsterWalk(scene, m, North); }
void MonsterWalkNE(Scene& scene, Actor* m) { MonsterWalk(scene, m, NorthEast); }
void MonsterWalkE(Scene& scene, Actor* m) { MonsterWalk(scene, m, East); }
void MonsterWalkSE(Scene& scene, Actor* m) { MonsterWalk(scene, m, SouthEast); }
void MonsterLeaveS(Scene& scene, Actor* m) { MonsterLeave(scene, m, South); }
void MonsterLeaveSW(Scene& scene, Actor* m) { MonsterLeave(scene, m, SouthWest); }
void MonsterLeaveW(Scene& scene, Actor* m) { MonsterLeave(scene, m, West); }
void MonsterLeaveNW(Scene& scene, Actor* m) { MonsterLeave(scene, m, NorthWest); }
void MonsterLeaveN(Scene& scene, Actor* m) { MonsterLeave(scene, m, North); }
void MonsterLeaveNE(Scene& scene, Actor* m) { MonsterLeave(scene, m, NorthEast); }
void MonsterLeaveE(Scene& scene, Actor* m) { MonsterLeave(scene, m, East); }
void MonsterLeaveSE(Scene& scene, Actor* m) { MonsterLeave(scene, m, SouthEast); }

// Indexed by Direction, so the order must match the enum: entry 2 is West in both tables.
const BehaviourFn MonsterWalkers[8] = {MonsterWalkS, MonsterWalkSW, MonsterWalkW, MonsterWalkNW,
                                       MonsterWalkN, MonsterWalkNE, MonsterWalkE, MonsterWalkSE};
const BehaviourFn MonsterLeavers[8] = {MonsterLeaveS, MonsterLeaveSW, MonsterLeaveW, MonsterLeaveNW,
                                       MonsterLeaveN, MonsterLeaveNE, MonsterLeaveE, MonsterLeaveSE};
