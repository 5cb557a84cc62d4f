// The monster life cycle. South and east walkers turn to leave at the view's
// edges, the diagonal ones at the playfield's: in a preview the two differ.
#include "behaviour/monster.h"

#include "behaviour/hero.h"
#include "behaviour/shake.h"
#include "engine/random.h"
#include "engine/scene.h"

int32_t monsterShakeToggle;

namespace {

// Kind 1 is 16 px shorter when drawn, so its feet sort like the others'.
void ApplyDepthRule(Actor* m) { m->depth = m->mode == 1 ? m->y - 16 : m->y; }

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

bool AtEdge(Edge e, const Actor* m, int32_t scaledWidth, int32_t scaledHeight) {
    switch (e) {
    case LeftOut: return m->x < 0;
    case TopOut: return m->y < 0;
    case RightOfView: return viewWidth - scaledWidth < m->x;
    case RightOfPlay: return playWidth - scaledWidth < m->x;
    case BelowView: return viewHeight - scaledHeight < m->y;
    case BelowPlay: return playHeight - scaledHeight < m->y;
    default: return false;
    }
}

// A leaver is fully outside once past these; tested before the tick's move.
bool OutsidePlayfield(uint16_t dir, const Actor* m, int32_t scaledWidth, int32_t scaledHeight) {
    const MonsterStep& s = MonsterSteps[dir];
    bool outX = (s.sx < 0 && m->x < -scaledWidth) || (s.sx > 0 && m->x > playWidth);
    bool outY = (s.sy < 0 && m->y < -scaledHeight) || (s.sy > 0 && m->y > playHeight);
    return outX || outY;
}

bool CheckStruck(Actor* m) {
    if (m->state != StateStruck) return false;
    m->counter = 7;
    SelectMonsterStruckScript(m);
    SetBehaviour(m, MonsterStruck);
    return true;
}

void StepMonster(Actor* m, const MonsterStep& s) {
    if (AdvanceAnim(m)) SelectMonsterWalkScript(m);
    m->x += s.sx * (m->scale * m->dx / 100);
    m->y += s.sy * (m->scale * m->dy / 100);
}

void MonsterWalk(Actor* m, uint16_t dir) {
    const MonsterStep& s = MonsterSteps[dir];
    const FrameRect& f = CurrentFrame(m);
    int32_t scaledWidth = ScalePct(m->scale, f.width);
    int32_t scaledHeight = ScalePct(m->scale, f.height);
    if (CheckStruck(m)) return;
    StepMonster(m, s);
    if (s.sy != 0) ApplyDepthRule(m);
    if (AtEdge(s.leave1, m, scaledWidth, scaledHeight) || AtEdge(s.leave2, m, scaledWidth, scaledHeight)) {
        SetBehaviour(m, MonsterLeavers[dir]);
        return;
    }
    MonsterHop(m);
    CheckHeroContact(m);
    if (--m->counter == 0) SetBehaviour(m, MonsterDecide);
}

void MonsterLeave(Actor* m, uint16_t dir) {
    const MonsterStep& s = MonsterSteps[dir];
    const FrameRect& f = CurrentFrame(m);
    int32_t scaledWidth = ScalePct(m->scale, f.width);
    int32_t scaledHeight = ScalePct(m->scale, f.height);
    if (CheckStruck(m)) return;
    if (OutsidePlayfield(dir, m, scaledWidth, scaledHeight)) {
        SetBehaviour(m, MonsterEnter);
        return;
    }
    StepMonster(m, s);
    if (s.sy != 0) m->depth = m->y;   // no kind-1 offset once leaving
    MonsterHop(m);
}

}  // namespace

void SelectMonsterWalkScript(Actor* m) {
    if (m->mode > 3) return;
    m->anim = MonsterWalkAnim[m->mode][m->dir < 8 ? m->dir : uint16_t{South}];
}

void SelectMonsterStruckScript(Actor* m) {
    if (m->mode > 3) return;
    m->anim = MonsterStruckAnim[m->mode][m->dir < 8 ? m->dir : uint16_t{South}];
}

Actor* SpawnMonster() {
    Actor* m = SpawnActor(MonsterEnter, LayerMonster);
    if (!m) return nullptr;
    uint16_t kind = NextRandom(4);
    m->anim = MonsterWalkAnim[kind][South];
    m->mode = kind;
    ApplyDepthRule(m);
    m->flags |= FlagDrawAlways;
    m->flags |= FlagDrawOnce;
    // Parked just outside the view until its first tick places it.
    m->x = viewWidth;
    m->y = viewHeight;
    m->scale = 200;
    m->state = StateRoaming;
    m->dx = 4;
    m->dy = 4;
    m->aux0 = 0;
    return m;
}

void MonsterEnter(Actor* m) {
    // The size is the previous kind's: the entry offsets use the frame it was showing.
    const FrameRect& f = CurrentFrame(m);
    int32_t frameWidth = f.width, frameHeight = f.height;
    m->state = StateRoaming;
    uint16_t kind = NextRandom(4);
    m->anim = MonsterWalkAnim[kind][South];
    m->mode = kind;
    ApplyDepthRule(m);
    if (NextRandom(2) == 0) {   // over the top or bottom edge
        m->axisToggle = 0;
        m->x = NextRandom(viewWidth - frameWidth);
        m->counter = static_cast<uint16_t>((NextRandom(viewHeight) >> 4) + 4);
        if (NextRandom(2) == 0) {
            SelectWalk(m, South);
            m->y = -frameHeight;
            SetBehaviour(m, MonsterWalkS);
        } else {
            SelectWalk(m, North);
            m->y = viewHeight;
            SetBehaviour(m, MonsterWalkN);
        }
        ApplyDepthRule(m);
    } else {   // over the left or right edge
        m->axisToggle = 1;
        m->y = NextRandom(viewHeight - frameHeight);
        ApplyDepthRule(m);
        m->counter = static_cast<uint16_t>((NextRandom(viewWidth) >> 4) + 4);
        if (NextRandom(2) == 0) {
            SelectWalk(m, East);
            m->x = -frameWidth;
            SetBehaviour(m, MonsterWalkE);
        } else {
            SelectWalk(m, West);
            m->x = viewWidth;
            SetBehaviour(m, MonsterWalkW);
        }
    }
    m->drawnX = m->x;
    m->drawnY = m->y;
}

namespace {
// A walking decision: by bit 0 of axisToggle after its flip, then a, then b.
struct WalkPick { uint16_t dir; bool alongHeight; };
const WalkPick MonsterWalkPicks[2][2][2] = {
    {{{South, true}, {SouthEast, false}}, {{North, true}, {NorthWest, false}}},
    {{{East, false}, {NorthEast, false}}, {{West, false}, {SouthWest, false}}},
};
}  // namespace

void MonsterDecide(Actor* m) {
    if (NextRandom(2) == 0) {   // pause for two or three plays of the walk script
        m->counter = static_cast<uint16_t>(NextRandom(2) + 2);
        SelectMonsterWalkScript(m);
        SetBehaviour(m, MonsterIdle);
        return;
    }
    m->axisToggle ^= 1;
    uint16_t a = NextRandom(2);
    uint16_t b = NextRandom(2);
    const WalkPick& pick = MonsterWalkPicks[m->axisToggle & 1][a][b];
    m->counter = static_cast<uint16_t>((NextRandom(pick.alongHeight ? playHeight : playWidth) >> 4) + 4);
    SelectWalk(m, pick.dir);
    SetBehaviour(m, MonsterWalkers[pick.dir]);
}

void MonsterIdle(Actor* m) {
    if (CheckStruck(m)) return;
    MonsterHop(m);
    if (!AdvanceAnim(m)) return;
    --m->counter;
    SelectMonsterWalkScript(m);
    if (m->counter == 0) {
        SelectMonsterWalkScript(m);
        SetBehaviour(m, MonsterDecide);
    }
}

void MonsterHop(Actor* m) {
    if (m->mode != 3) return;
    switch (m->aux0) {
    case 0: m->aux0 = 1; m->y += 4; break;
    case 1: m->aux0 = 2; m->y += 4; break;
    case 2: m->aux0 = 3; m->y -= 4; break;
    case 3: m->aux0 = 0; m->y -= 4; break;
    default: break;
    }
}

void CheckHeroContact(Actor* m) {
    Actor* hero = FirstInLayer(LayerHero);
    int32_t r = ScalePct(m->scale, 16);
    if (SquareSum((hero->x + 20) - (m->x + 16), hero->depth - m->depth) <= r * r) {
        SelectHeroFlinchScript(hero);
        SetBehaviour(hero, HeroFlinch);
    }
}

void MonsterStruck(Actor* m) {
    ShakeStep(m, &monsterShakeToggle);
    if (!AdvanceAnim(m)) return;
    --m->counter;
    SelectMonsterStruckScript(m);
    if (m->counter == 0) {
        ReleaseActor(m);
        SpawnMonster();   // takes the record just released, at the layer's tail
    }
}

void MonsterWalkS(Actor* m) { MonsterWalk(m, South); }
void MonsterWalkSW(Actor* m) { MonsterWalk(m, SouthWest); }
void MonsterWalkW(Actor* m) { MonsterWalk(m, West); }
void MonsterWalkNW(Actor* m) { MonsterWalk(m, NorthWest); }
void MonsterWalkN(Actor* m) { MonsterWalk(m, North); }
void MonsterWalkNE(Actor* m) { MonsterWalk(m, NorthEast); }
void MonsterWalkE(Actor* m) { MonsterWalk(m, East); }
void MonsterWalkSE(Actor* m) { MonsterWalk(m, SouthEast); }
void MonsterLeaveS(Actor* m) { MonsterLeave(m, South); }
void MonsterLeaveSW(Actor* m) { MonsterLeave(m, SouthWest); }
void MonsterLeaveW(Actor* m) { MonsterLeave(m, West); }
void MonsterLeaveNW(Actor* m) { MonsterLeave(m, NorthWest); }
void MonsterLeaveN(Actor* m) { MonsterLeave(m, North); }
void MonsterLeaveNE(Actor* m) { MonsterLeave(m, NorthEast); }
void MonsterLeaveE(Actor* m) { MonsterLeave(m, East); }
void MonsterLeaveSE(Actor* m) { MonsterLeave(m, SouthEast); }

const BehaviourFn MonsterWalkers[8] = {MonsterWalkS, MonsterWalkSW, MonsterWalkW, MonsterWalkNW,
                                       MonsterWalkN, MonsterWalkNE, MonsterWalkE, MonsterWalkSE};
const BehaviourFn MonsterLeavers[8] = {MonsterLeaveS, MonsterLeaveSW, MonsterLeaveW, MonsterLeaveNW,
                                       MonsterLeaveN, MonsterLeaveNE, MonsterLeaveE, MonsterLeaveSE};
