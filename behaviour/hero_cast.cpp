// The hero's purpose: after every idle, walk and flinch she scans for the
// nearest roaming monster, walks toward one at middle distance, and turns to a
// close one and casts a homing spell at it.
#include "behaviour/hero.h"

#include "behaviour/monster.h"
#include "behaviour/shake.h"
#include "behaviour/spell.h"
#include "engine/random.h"


void SelectHeroCastStartScript(Actor* hero) { hero->anim = HeroCastStartAnim[hero->dir]; }
void SelectHeroCastEndScript(Actor* hero) { hero->anim = HeroCastEndAnim[hero->dir]; }
void SelectHeroFlinchScript(Actor* hero) { hero->anim = HeroFlinchAnim[hero->dir]; }

uint16_t OctantDirection(int32_t dX, int32_t dD) {
    int32_t h = dX / 2;
    if (dX >= 0 && dD <= 0) return dD <= -2 * dX ? North : dD < -h ? NorthEast : East;
    if (dX < 0 && dD <= 0) return dD <= 2 * dX ? North : dD < h ? NorthWest : West;
    if (dX >= 0) return dD >= 2 * dX ? South : dD > h ? SouthEast : East;
    return dD >= -2 * dX ? South : dD > -h ? SouthWest : West;
}

void HeroSeekTarget(Scene& scene, Actor* hero) {
    Actor* nearest = nullptr;
    int32_t best = 0xFFFFFF;
    for (Actor* m = FirstInLayer(scene, LayerMonster); !IsLayerEnd(scene, LayerMonster, m); m = m->next) {
        if (m->state != StateRoaming) continue;
        int32_t d2 = SquareSum(m->depth - hero->depth, m->x - hero->x);
        if (d2 < best) {   // strictly: the earlier of two equals wins
            best = d2;
            nearest = m;
            scene.targetMonster = m;
        }
    }
    int32_t far = ScalePct(hero->scale, 192);
    int32_t near = ScalePct(hero->scale, 128);
    if (!nearest || best >= far * far) {
        SelectHeroIdleScript(hero);
        SetBehaviour(hero, HeroDecide);
        return;
    }
    hero->dir = OctantDirection(nearest->x - hero->x, nearest->depth - hero->depth);
    if (best > near * near) {   // middle distance: eight steps toward it, then look again
        hero->counter = 8;
        hero->anim = HeroWalkAnim[hero->dir];
        SetBehaviour(hero, HeroWalkers[hero->dir]);
        return;
    }
    scene.targetMonster->state = StateTargeted;
    StartHeroCast(hero, 1);
}

void StartHeroCast(Actor* hero, uint16_t mode) {
    // The 40x48 cast frames overhang the standing ones on every side; her drawing order stays.
    int32_t o = ScalePct(hero->scale, 4);
    hero->x -= o;
    hero->y -= o;
    hero->depth = hero->y + o;
    hero->mode = mode;
    SelectHeroCastStartScript(hero);
    SetBehaviour(hero, HeroCast);
}

namespace {
// Where the spell appears and how fast it flies, in percent of the hero's scale, by Direction.
struct SpellLaunch { int8_t x, y, dx, dy; };
const SpellLaunch SpellLaunches[8] = {
    /* S  */ {8, 26, 0, 8},
    /* SW */ {-10, 20, -6, 6},
    /* W  */ {-16, 8, -8, 0},
    /* NW */ {-6, -2, -6, -6},
    /* N  */ {8, -8, 0, -8},
    /* NE */ {22, -2, 6, -6},
    /* E  */ {32, 8, 8, 0},
    /* SE */ {28, 20, 6, 6},
};
}  // namespace

void PlaceSpell(const Actor* hero, Actor* spell) {
    const SpellLaunch& l = SpellLaunches[hero->dir & 7];
    spell->x = hero->x + ScalePct(hero->scale, l.x);
    spell->y = hero->y + ScalePct(hero->scale, l.y);
    spell->depth = spell->y;
}

void HeroCast(Scene& scene, Actor* hero) {
    if (!AdvanceAnim(hero)) return;
    if (Actor* s = SpawnActor(scene, SpellFly, LayerEffect)) {
        s->counter = 16;
        s->anim = SpellFlightAnim;
        s->flags |= FlagDrawAlways;
        s->flags |= FlagDrawOnce;
        s->scale = hero->scale;
        s->state = SpellNew;
        s->dir = hero->dir;
        s->mode = hero->mode;
        s->aux0 = 0;
        s->aux1 = 0;
        PlaceSpell(hero, s);
        s->drawnX = s->x;
        s->drawnY = s->y;
        const SpellLaunch& l = SpellLaunches[hero->dir & 7];
        s->dx = ScalePct(hero->scale, l.dx);
        s->dy = ScalePct(hero->scale, l.dy);
    }
    SelectHeroCastEndScript(hero);
    SetBehaviour(hero, HeroRecover);
}

void HeroRecover(Scene& scene, Actor* hero) {
    if (!AdvanceAnim(hero)) return;
    int32_t o = ScalePct(hero->scale, 4);
    hero->x += o;
    hero->y += o;
    hero->depth = hero->y;
    hero->mode = 0;
    hero->counter = static_cast<uint16_t>(2 + NextRandom(scene, 2));
    SelectHeroIdleScript(hero);
    SetBehaviour(hero, HeroIdle);
}

void HeroFlinch(Scene& scene, Actor* hero) {
    ShakeStep(hero, &scene.heroFlinchToggle);
    if (!AdvanceAnim(hero)) return;
    SelectHeroIdleScript(hero);
    SetBehaviour(hero, HeroSeekTarget);
}
