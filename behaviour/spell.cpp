// The spell flies at most 16 ticks, homes on the monster the hero aimed at and
// knocks out the first monster it touches; two trail pieces follow it.
//
// scene.targetMonster can still be unset when the first cast comes before any scan
// found a monster within 0xFFFFFF squared pixels (very large screens): then
// there is nothing to home on, nothing to reset and no strike to watch for.
#include "behaviour/spell.h"

#include "behaviour/hero.h"
#include "behaviour/monster.h"


namespace {

void RaiseBonusLabel(Scene& scene) {
    Actor* hero = FirstInLayer(scene, LayerHero);
    Actor* label = SpawnActor(scene, BonusLabelRise, LayerHero);
    if (!label) return;
    label->flags |= FlagDrawAlways | FlagDrawOnce;
    label->anim = BonusLabelAnim;
    label->counter = 6;
    label->state = 0;
    label->scale = 100;
    label->dir = hero->dir;
    label->x = hero->x + 4;
    label->y = hero->y + 40;
    label->depth = 0xFFFFFF;   // in front of everything
}

void Strike(Scene& scene, Actor* spell, Actor* monster) {
    if (monster != scene.targetMonster && scene.targetMonster) scene.targetMonster->state = StateRoaming;
    monster->state = StateStruck;
    spell->depth = monster->depth + 1;   // the burst is drawn just in front of the monster
    spell->state = SpellDone;
    spell->anim = HitBurstAnim;
    SetBehaviour(spell, SpellBurst);
    if (++scene.hitCount == 10) {
        scene.hitCount = 0;
        RaiseBonusLabel(scene);
    }
}

// The strike test uses unscaled half sizes (16 for a monster, 12 for the spell).
Actor* MonsterInReach(Scene& scene, const Actor* spell) {
    int32_t r = ScalePct(spell->scale, 16);
    for (Actor* m = FirstInLayer(scene, LayerMonster); !IsLayerEnd(scene, LayerMonster, m); m = m->next) {
        if (m->state == StateStruck) continue;
        if (SquareSum((m->x + 16) - (spell->x + 12), (m->y + 16) - (spell->y + 12)) <= r * r) return m;
    }
    return nullptr;
}

void MakeTrail(Scene& scene, Actor* spell) {
    for (int32_t i = 1; i <= 2; ++i) {
        Actor* t = SpawnActor(scene, SpellTrailFollow, LayerEffect);
        if (!t) return;
        t->flags |= FlagDrawAlways | FlagDrawOnce;
        t->anim = SpellTrailAnim + i;
        t->counter = 0;
        t->state = 0;
        t->scale = spell->scale;
        t->dir = spell->dir;
        t->x = spell->x - i * spell->dx;
        t->y = spell->y - i * spell->dy;
        t->depth = spell->y - i;
        t->dx = spell->dx;
        t->dy = spell->dy;
        t->aux0 = spell->aux0;
        t->aux1 = spell->aux1;
        t->drawnX = spell->x;
        t->drawnY = spell->y;
    }
}

}  // namespace

void SpellFly(Scene& scene, Actor* s) {
    if (Actor* m = MonsterInReach(scene, s)) {
        Strike(scene, s, m);
        return;   // no trail, no homing, no move on the striking tick
    }
    if (s->state == SpellNew) {
        s->state = SpellFlying;
        MakeTrail(scene, s);
    }
    if (scene.targetMonster && scene.targetMonster->state == StateTargeted && s->mode == 1) {
        s->aux0 = (scene.targetMonster->x - s->x) / 10;
        s->aux1 = (scene.targetMonster->y - s->y) / 10;
    } else {
        s->aux0 = 0;
        s->aux1 = 0;
    }
    if (--s->counter == 0) {
        if (scene.targetMonster) scene.targetMonster->state = StateRoaming;
        s->state = SpellDone;
        ReleaseActor(scene, s);
        return;
    }
    s->x += s->dx + s->aux0;
    s->y += s->dy + s->aux1;
    if (AdvanceAnim(s)) s->anim = SpellFlightAnim;
}

void SpellTrailFollow(Scene& scene, Actor* t) {
    if (scene.targetMonster && scene.targetMonster->state == StateStruck) {
        ReleaseActor(scene, t);
        return;
    }
    // Each piece stands where the actor ahead of it was drawn, one frame behind.
    t->x = t->prev->drawnX;
    t->y = t->prev->drawnY;
    if (AdvanceAnim(t)) ReleaseActor(scene, t);
}

void SpellBurst(Scene& scene, Actor* s) {
    if (AdvanceAnim(s)) ReleaseActor(scene, s);
}

void BonusLabelRise(Scene& scene, Actor* label) {
    if (label->counter > 3) label->y -= 20;
    if (AdvanceAnim(label)) label->anim = BonusLabelAnim;
    if (--label->counter == 0) ReleaseActor(scene, label);
}
