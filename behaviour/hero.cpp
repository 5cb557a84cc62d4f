// The hero wanders: idles a few passes, scans for a monster, and when none is
// in reach idles again, casts at nothing, or walks straight, bouncing off walls.
#include "behaviour/hero.h"

#include "engine/random.h"

void SelectHeroIdleScript(Actor* hero) { hero->anim = HeroIdleAnim[hero->dir]; }

Actor* SpawnHero(Scene& scene) {
    Actor* hero = SpawnActor(scene, HeroIdle, LayerHero);
    if (!hero) return nullptr;
    hero->flags |= FlagDrawAlways;
    hero->flags |= FlagDrawOnce;
    hero->anim = HeroIdleAnim[South];
    hero->scale = 200;
    hero->state = 0;
    hero->dx = 4;
    hero->dy = 4;
    hero->axisToggle = 0;
    // The bounds take the unscaled standing frame, so she may start partly off the right and bottom.
    hero->x = NextRandom(scene, scene.playWidth - 32);
    hero->y = NextRandom(scene, scene.playHeight - 40);
    hero->depth = hero->y;
    hero->dir = South;
    hero->counter = static_cast<uint16_t>(2 + NextRandom(scene, 2));
    SelectHeroIdleScript(hero);
    hero->drawnX = hero->x;
    hero->drawnY = hero->y;
    return hero;
}

void HeroIdle(Scene&, Actor* hero) {
    if (!AdvanceAnim(hero)) return;
    --hero->counter;
    SelectHeroIdleScript(hero);
    if (hero->counter == 0) SetBehaviour(hero, HeroSeekTarget);
}

void HeroDecide(Scene& scene, Actor* hero) {
    switch (NextRandom(scene, 6)) {
    case 0:
        hero->counter = static_cast<uint16_t>(2 + NextRandom(scene, 2));
        SelectHeroIdleScript(hero);
        SetBehaviour(hero, HeroIdle);
        break;
    case 1:
        StartHeroCast(hero, 0);
        break;
    default:
        SetBehaviour(hero, HeroChooseWalk);   // the idle frame shows one more tick
        break;
    }
}

// Successive walks alternate between these two groups; a and b pick within one.
static const uint16_t WalkChoice[2][2][2] = {
    {{South, SouthEast}, {North, NorthWest}},   // bit 0 of axisToggle now 0
    {{East, NorthEast}, {West, SouthWest}},     // bit 0 of axisToggle now 1
};

void HeroChooseWalk(Scene& scene, Actor* hero) {
    hero->axisToggle ^= 1;
    uint16_t a = NextRandom(scene, 2);
    uint16_t b = NextRandom(scene, 2);
    uint16_t dir = WalkChoice[hero->axisToggle & 1][a][b];
    int32_t span = (dir == South || dir == North) ? scene.playHeight : scene.playWidth;
    hero->counter = static_cast<uint16_t>(NextRandom(scene, span) / 32 + 4);
    hero->dir = dir;
    hero->anim = HeroWalkAnim[dir];
    SetBehaviour(hero, HeroWalkers[dir]);
}

namespace {

// One row per Direction: the step signs, and the two wall tests in the order they are made.
enum Wall : uint8_t { NoWall, Left, Right, Top, Bottom };
struct HeroStep {
    int8_t sx, sy;
    Wall first, second;
    uint16_t turnFirst, turnSecond;
};
const HeroStep HeroSteps[8] = {
    /* S  */ {0, +1, Bottom, NoWall, North, 0},
    /* SW */ {-1, +1, Left, Bottom, SouthEast, NorthWest},
    /* W  */ {-1, 0, Left, NoWall, East, 0},
    /* NW */ {-1, -1, Left, Top, NorthEast, SouthWest},
    /* N  */ {0, -1, Top, NoWall, South, 0},
    /* NE */ {+1, -1, Right, Top, NorthWest, SouthEast},
    /* E  */ {+1, 0, Right, NoWall, West, 0},
    /* SE */ {+1, +1, Right, Bottom, SouthWest, NorthEast},
};

bool Beyond(Wall wall, const Actor* a, int32_t right, int32_t bottom) {
    switch (wall) {
    case Left: return a->x < 0;
    case Right: return a->x > right;
    case Top: return a->y < 0;
    case Bottom: return a->y > bottom;
    default: return false;
    }
}

void TurnHero(Actor* hero, uint16_t dir) {
    hero->dir = dir;
    hero->anim = HeroWalkAnim[dir];
    SetBehaviour(hero, HeroWalkers[dir]);
}

void HeroWalk(Scene& scene, Actor* hero, uint16_t dir) {
    const HeroStep& step = HeroSteps[dir];
    const FrameRect& f = CurrentFrame(hero);
    int32_t right = scene.playWidth - ScalePct(hero->scale, f.width);
    int32_t bottom = scene.playHeight - ScalePct(hero->scale, f.height);
    if (AdvanceAnim(hero)) hero->anim = HeroWalkAnim[hero->dir];
    hero->x += step.sx * (hero->scale * hero->dx / 100);
    hero->y += step.sy * (hero->scale * hero->dy / 100);
    if (step.sy != 0) hero->depth = hero->y;
    // At most one turn a tick, and no clamping: she may stand past a wall until she walks back.
    if (Beyond(step.first, hero, right, bottom))
        TurnHero(hero, step.turnFirst);
    else if (Beyond(step.second, hero, right, bottom))
        TurnHero(hero, step.turnSecond);
    if (--hero->counter == 0) SetBehaviour(hero, HeroSeekTarget);
}

}  // namespace

void HeroWalkS(Scene& scene, Actor* hero) { HeroWalk(scene, hero, South); }
void HeroWalkSW(Scene& scene, Actor* hero) { HeroWalk(scene, hero, SouthWest); }
void HeroWalkW(Scene& scene, Actor* hero) { HeroWalk(scene, hero, West); }
void HeroWalkNW(Scene& scene, Actor* hero) { HeroWalk(scene, hero, NorthWest); }
void HeroWalkN(Scene& scene, Actor* hero) { HeroWalk(scene, hero, North); }
void HeroWalkNE(Scene& scene, Actor* hero) { HeroWalk(scene, hero, NorthEast); }
void HeroWalkE(Scene& scene, Actor* hero) { HeroWalk(scene, hero, East); }
void HeroWalkSE(Scene& scene, Actor* hero) { HeroWalk(scene, hero, SouthEast); }

const BehaviourFn HeroWalkers[8] = {HeroWalkS, HeroWalkSW, HeroWalkW, HeroWalkNW,
                                    HeroWalkN, HeroWalkNE, HeroWalkE, HeroWalkSE};
