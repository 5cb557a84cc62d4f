#!/usr/bin/env python3
"""Independent reference model of the nelisav scene.

Written from the scene's rules alone, without the C++ code, so that comparing
its output with nelisav-trace finds faults in either.  It runs the same scene
headless and prints the same JSON Lines: one line after setup, one per tick.

C types are emulated where they matter: 16-bit fields wrap, arithmetic is
signed 32-bit, divisions truncate toward zero, NextRandom uses the low 16 bits
of its argument.  Two project decisions are followed: NextRandom with a zero
bound advances and returns 0, and while targetMonster is still none a spell
neither homes nor resets target state, and a trail does not vanish for it.

Usage: model.py [--seed T] [--monsters N] [--screen WxH] [--view WxH] [--ticks K]
"""

import collections
import json
import sys

# Counts of rare paths taken, so a comparison can show what it exercised.
COVER = collections.Counter()

# ---------------------------------------------------------------- C arithmetic


def i32(v):
    v &= 0xFFFFFFFF
    return v - 0x100000000 if v & 0x80000000 else v


def u16(v):
    return v & 0xFFFF


def u32(v):
    return v & 0xFFFFFFFF


def tdiv(a, b):
    """Signed division truncating toward zero, as C does."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def pct(scale, p):
    """p percent of scale; a negative p negates the product before dividing."""
    return tdiv(i32(scale * p), 100)


# ---------------------------------------------------------------- directions

SOUTH, SOUTHWEST, WEST, NORTHWEST, NORTH, NORTHEAST, EAST, SOUTHEAST = range(8)
DIR_SUFFIX = ["S", "SW", "W", "NW", "N", "NE", "E", "SE"]
# Unit steps per direction (screen y grows downwards).
STEP_X = [0, -1, -1, -1, 0, 1, 1, 1]
STEP_Y = [1, 1, 0, -1, -1, -1, 0, 1]

# ---------------------------------------------------------------- frame table


def build_frame_table():
    t = [None] * 452
    for r in range(8):
        for c in range(5):
            t[5 * r + c] = (32 * c, 376 - 40 * r, 32, 40)
        for c in range(8):
            t[40 + 8 * r + c] = (160 + 32 * c, 376 - 40 * r, 32, 40)
        for c in range(7):
            if c == 0:
                t[104 + 7 * r] = (416, 368 - 48 * r, 32, 48)
            else:
                t[104 + 7 * r + c] = (448 + 40 * (c - 1), 368 - 48 * r, 40, 48)
    for j in range(8):
        for k in range(2):
            t[160 + 2 * j + k] = (32 * j, 48 - 48 * k, 32, 48)
    for i in range(13):
        t[176 + i] = (376 + 24 * i, 0, 24, 24)
    for a in range(3):
        for b in range(5):
            f = 189 + 5 * a + b
            if f <= 201:
                t[f] = (256 + 32 * b, 64 - 32 * a, 32, 32)
    for d in range(8):
        for c in range(6):
            t[202 + 6 * d + c] = (32 * c + 320 * (d % 2), 536 - 40 * (d // 2), 32, 40)
        for c in range(4):
            t[250 + 4 * d + c] = (192 + 320 * (d % 2) + 32 * c, 536 - 40 * (d // 2), 32, 40)
        for c in range(5):
            t[282 + 5 * d + c] = (32 * c + 288 * (d % 2), 672 - 32 * (d // 2), 32, 32)
        for c in range(4):
            t[322 + 4 * d + c] = (160 + 288 * (d % 2) + 32 * c, 672 - 32 * (d // 2), 32, 32)
        for c in range(6):
            t[371 + 6 * d + c] = (32 * c + 192 * (d // 4), 824 - 40 * (d % 4), 32, 40)
        for c in range(4):
            t[419 + 4 * d + c] = (384 + 128 * (d // 4) + 32 * c, 824 - 40 * (d % 4), 32, 40)
    for j in range(4):
        for i in range(3):
            t[354 + 3 * j + i] = (576 + 32 * i, 672 - 32 * j, 32, 32)
    for k in range(5):
        t[366 + k] = (640, 544 - 32 * k, 32, 32)
    t[451] = (256, 0, 64, 16)
    assert all(r is not None for r in t)
    return t


FRAME_TABLE = build_frame_table()

# ---------------------------------------------------------------- scripts


def hero_row(d):
    return d if d <= 4 else 12 - d


def build_scripts():
    s = {name: {} for name in (
        "HeroIdleAnim", "HeroWalkAnim", "HeroCastStartAnim", "HeroCastEndAnim",
        "HeroFlinchAnim", "SpellFlightAnim", "SpellTrailAnim", "HitBurstAnim",
        "BonusLabelAnim", "MonsterWalkAnim", "MonsterStruckAnim")}
    for d in range(8):
        r = hero_row(d)
        s["HeroIdleAnim"][d] = [5 * r + c for c in range(5)]
        s["HeroWalkAnim"][d] = [40 + 8 * r + c for c in range(8)]
        s["HeroCastStartAnim"][d] = [105 + 7 * r] * 4
        s["HeroCastEndAnim"][d] = [109 + 7 * r] * 2 + [110 + 7 * r] * 4
        s["HeroFlinchAnim"][d] = [104 + 7 * r] * 6
    s["SpellFlightAnim"][0] = [176, 177, 178]
    s["SpellTrailAnim"][0] = list(range(176, 189))
    s["HitBurstAnim"][0] = list(range(354, 371))
    s["BonusLabelAnim"][0] = [451] * 5
    for d in range(8):
        walk = s["MonsterWalkAnim"]
        struck = s["MonsterStruckAnim"]
        walk[0 * 8 + d] = [202 + 6 * d + c for c in range(6)]
        a = 282 + 5 * d
        walk[1 * 8 + d] = [a, a + 1, a + 2, a + 1, a, a + 3, a + 4, a + 3]
        a = 371 + 6 * d
        walk[2 * 8 + d] = [a, a + 1, a + 2, a + 1, a, a + 3, a + 4, a + 3]
        a = 419 + 4 * d
        walk[3 * 8 + d] = [a, a + 2, a, a + 2]
        struck[0 * 8 + d] = [253 + 4 * d] * 2
        struck[1 * 8 + d] = [325 + 4 * d] * 2
        struck[2 * 8 + d] = [376 + 6 * d] * 2
        struck[3 * 8 + d] = [422 + 4 * d] * 2
    return s


SCRIPTS = build_scripts()

# ---------------------------------------------------------------- actors

FLAG_ALWAYS = 0x40000000
FLAG_ONCE = 0x20000000
STATE_ROAMING, STATE_TARGETED, STATE_STRUCK = 0, 1, 2
SPELL_NEW, SPELL_FLYING, SPELL_DONE = 0, 1, 2
LAYER_HERO, LAYER_EFFECT, LAYER_MONSTER = 0, 1, 2

DATA_FIELDS = ("flags", "axisToggle", "x", "y", "depth", "dx", "dy", "aux0",
               "aux1", "drawnX", "drawnY", "counter", "scale", "state", "dir",
               "mode")


class Actor:
    __slots__ = ("i", "prev", "next", "freeLink", "behaviour", "fam", "key",
                 "entry") + DATA_FIELDS

    def __init__(self, i):
        self.i = i
        self.prev = self.next = self.freeLink = None
        self.clear()

    def clear(self):
        """Everything but the index to zero, as release does."""
        self.prev = self.next = self.freeLink = None
        self.behaviour = None
        self.fam = None
        self.key = 0
        self.entry = 0
        for f in DATA_FIELDS:
            setattr(self, f, 0)

    # --- animation cursor
    def select(self, fam, key):
        self.fam, self.key, self.entry = fam, key, 0

    def script(self):
        return SCRIPTS[self.fam][self.key]

    def frame(self):
        """Frame under the cursor; 65535 on a terminator."""
        sc = self.script()
        return sc[self.entry] if self.entry < len(sc) else 0xFFFF

    def frame_size(self):
        _, _, w, h = FRAME_TABLE[self.frame()]
        return w, h


class Scene:
    def __init__(self, seed=0, monsters=None, screen=(1024, 768), view=None):
        self.rng = 1
        self.hitCount = 0
        self.heroFlinchToggle = 0
        self.monsterShakeToggle = 0
        self.targetMonster = None
        self.pool = [Actor(i) for i in range(50)]
        self.freeHead = None
        self.heads = [Actor(None) for _ in range(3)]
        self.tails = [Actor(None) for _ in range(3)]
        self.drawList = []
        self.setup(seed, monsters, screen, view if view is not None else screen)

    # ------------------------------------------------------------ random
    def SeedRandom(self, t):
        self.rng = t & 0xFFFF

    def NextRandom(self, n):
        self.rng = u32(self.rng * 1103515245 + 12345)
        r = self.rng >> 16
        m = n & 0xFFFF
        if m == 0:
            COVER["NextRandom bound 0"] += 1
            return 0
        return r % m

    # ------------------------------------------------------------ pool
    def InitActorPool(self):
        for k in range(49):
            self.pool[k].freeLink = self.pool[k + 1]
        self.pool[49].freeLink = None
        self.freeHead = self.pool[0]
        for h, t in zip(self.heads, self.tails):
            h.prev = None
            h.next = t
            t.prev = h
            t.next = None

    def SpawnActor(self, behaviour, layer):
        a = self.freeHead
        if a is None:
            COVER["SpawnActor none"] += 1
            return None
        self.freeHead = a.freeLink
        a.behaviour = behaviour
        tail = self.tails[layer & 0xFF]
        a.prev = tail.prev
        a.next = tail
        tail.prev.next = a
        tail.prev = a
        return a

    def ReleaseActor(self, a):
        prev, nxt = a.prev, a.next
        nxt.prev = prev
        prev.next = nxt
        a.clear()
        a.freeLink = self.freeHead
        self.freeHead = a
        a.prev, a.next = prev, nxt

    @staticmethod
    def SetBehaviour(a, behaviour):
        a.behaviour = behaviour

    def layer(self, k):
        a = self.heads[k].next
        while a is not self.tails[k]:
            yield a
            a = a.next

    def hero(self):
        return self.heads[LAYER_HERO].next

    def TickAllLayers(self):
        for k in range(3):
            a = self.heads[k].next
            tail = self.tails[k]
            while a is not tail:
                a.behaviour(self, a)
                a = a.next

    # ------------------------------------------------------------ setup
    def setup(self, seed, monsters, screen, view):
        count = 2 if monsters is None else i32(monsters)
        if count > 6:
            count = 6
        if count < 1:
            count = 1
        self.monsterCount = count
        self.viewWidth, self.viewHeight = view
        self.SeedRandom(seed)
        self.playWidth, self.playHeight = screen
        self.InitActorPool()
        SpawnHero(self)
        for _ in range(self.monsterCount):
            SpawnMonster(self)

    # ------------------------------------------------------------ tick
    def tick(self):
        self.TickAllLayers()
        self.BuildDrawList()
        self.SortDrawList()
        self.RenderFrame()

    def BuildDrawList(self):
        dl = []
        for k in range(3):
            for a in self.layer(k):
                if a.flags & FLAG_ALWAYS:
                    dl.append(a)
                elif a.flags & FLAG_ONCE:
                    dl.append(a)
                    a.flags &= ~FLAG_ONCE
        self.drawList = dl

    def SortDrawList(self):
        dl = self.drawList
        for i in range(1, len(dl)):
            key = dl[i]
            j = i - 1
            while j >= 0 and dl[j].depth > key.depth:
                dl[j + 1] = dl[j]
                j -= 1
            dl[j + 1] = key

    def RenderFrame(self):
        for a in self.drawList:
            a.drawnX = a.x
            a.drawnY = a.y

    # ------------------------------------------------------------ output
    def free_list(self):
        out = []
        a = self.freeHead
        while a is not None:
            out.append(a.i)
            a = a.freeLink
        return out

    def snapshot(self, tick):
        layers = []
        for k in range(3):
            lay = []
            for a in self.layer(k):
                o = {"i": a.i, "b": BEHAVIOUR_NAME.get(a.behaviour, "?")}
                for f in DATA_FIELDS:
                    o[f] = getattr(a, f)
                if a.fam is None:
                    o.update(script=None, key=0, entry=0, frame=None)
                else:
                    o.update(script=a.fam, key=a.key, entry=a.entry, frame=a.frame())
                lay.append(o)
            layers.append(lay)
        t = self.targetMonster
        return {
            "tick": tick,
            "rng": self.rng,
            "hitCount": self.hitCount,
            "heroFlinchToggle": self.heroFlinchToggle,
            "monsterShakeToggle": self.monsterShakeToggle,
            "target": None if t is None else t.i,
            "layers": layers,
            "drawList": [a.i for a in self.drawList] if tick else [],
            "free": self.free_list(),
            "dirty": 0,
        }


def AdvanceAnim(a):
    """Step the cursor; True when it now stands on the terminator."""
    a.entry += 1
    return a.entry >= len(a.script())


# ================================================================ hero


def SelectHeroIdleScript(h):
    h.select("HeroIdleAnim", h.dir)


def SelectHeroCastStartScript(h):
    h.select("HeroCastStartAnim", h.dir)


def SelectHeroCastEndScript(h):
    h.select("HeroCastEndAnim", h.dir)


def SelectHeroFlinchScript(h):
    h.select("HeroFlinchAnim", h.dir)


def SpawnHero(sc):
    h = sc.SpawnActor(HeroIdle, LAYER_HERO)
    if h is None:
        return None
    h.flags |= FLAG_ALWAYS
    h.flags |= FLAG_ONCE
    h.select("HeroIdleAnim", SOUTH)
    h.scale = 200
    h.state = 0
    h.dx = 4
    h.dy = 4
    h.axisToggle = 0
    h.x = sc.NextRandom(i32(sc.playWidth - 32))
    h.y = sc.NextRandom(i32(sc.playHeight - 40))
    h.depth = h.y
    h.dir = SOUTH
    h.counter = u16(2 + sc.NextRandom(2))
    SelectHeroIdleScript(h)
    h.drawnX = h.x
    h.drawnY = h.y
    return h


def HeroIdle(sc, h):
    if not AdvanceAnim(h):
        return
    h.counter = u16(h.counter - 1)
    SelectHeroIdleScript(h)
    if h.counter == 0:
        sc.SetBehaviour(h, HeroSeekTarget)


def HeroDecide(sc, h):
    r = sc.NextRandom(6)
    if r == 0:
        h.counter = u16(2 + sc.NextRandom(2))
        SelectHeroIdleScript(h)
        sc.SetBehaviour(h, HeroIdle)
    elif r == 1:
        COVER["unaimed cast"] += 1
        StartHeroCast(sc, h, 0)
    else:
        sc.SetBehaviour(h, HeroChooseWalk)


# New bit 0 of axisToggle -> [a][b] -> direction.
HERO_WALK_CHOICE = {
    1: [[EAST, NORTHEAST], [WEST, SOUTHWEST]],
    0: [[SOUTH, SOUTHEAST], [NORTH, NORTHWEST]],
}


def HeroChooseWalk(sc, h):
    h.axisToggle = u32(h.axisToggle ^ 1)
    a = sc.NextRandom(2)
    b = sc.NextRandom(2)
    d = HERO_WALK_CHOICE[h.axisToggle & 1][a][b]
    bound = sc.playHeight if d in (SOUTH, NORTH) else sc.playWidth
    h.counter = u16(sc.NextRandom(bound) // 32 + 4)
    h.dir = d
    h.select("HeroWalkAnim", d)
    sc.SetBehaviour(h, HERO_WALKERS[d])


# Per direction: the two edge tests in order, as (axis, side, turn-to).
# side -1 tests "< 0", +1 tests "> bound".
HERO_EDGE_TESTS = {
    SOUTH: [("y", 1, NORTH)],
    SOUTHWEST: [("x", -1, SOUTHEAST), ("y", 1, NORTHWEST)],
    WEST: [("x", -1, EAST)],
    NORTHWEST: [("x", -1, NORTHEAST), ("y", -1, SOUTHWEST)],
    NORTH: [("y", -1, SOUTH)],
    NORTHEAST: [("x", 1, NORTHWEST), ("y", -1, SOUTHEAST)],
    EAST: [("x", 1, WEST)],
    SOUTHEAST: [("x", 1, SOUTHWEST), ("y", 1, NORTHEAST)],
}


def make_hero_walker(d):
    sx, sy = STEP_X[d], STEP_Y[d]
    tests = HERO_EDGE_TESTS[d]

    def walker(sc, h):
        w, hh = h.frame_size()
        if AdvanceAnim(h):
            h.select("HeroWalkAnim", h.dir)
        stepx = tdiv(i32(h.scale * h.dx), 100)
        stepy = tdiv(i32(h.scale * h.dy), 100)
        if sx:
            h.x = i32(h.x + sx * stepx)
        if sy:
            h.y = i32(h.y + sy * stepy)
            h.depth = h.y
        R = i32(sc.playWidth - tdiv(i32(w * h.scale), 100))
        B = i32(sc.playHeight - tdiv(i32(hh * h.scale), 100))
        for axis, side, turn in tests:
            v = h.x if axis == "x" else h.y
            hit = v < 0 if side < 0 else v > (R if axis == "x" else B)
            if hit:
                COVER["hero turns at a wall"] += 1
                h.dir = turn
                h.select("HeroWalkAnim", turn)
                sc.SetBehaviour(h, HERO_WALKERS[turn])
                break
        h.counter = u16(h.counter - 1)
        if h.counter == 0:
            sc.SetBehaviour(h, HeroSeekTarget)

    walker.__name__ = "HeroWalk" + DIR_SUFFIX[d]
    return walker


HERO_WALKERS = [make_hero_walker(d) for d in range(8)]


def octant(dX, dD):
    h = tdiv(dX, 2)
    if dX >= 0 and dD <= 0:
        if dD <= i32(-2 * dX):
            return NORTH
        return NORTHEAST if dD < -h else EAST
    if dX < 0 and dD <= 0:
        if dD <= i32(2 * dX):
            return NORTH
        return NORTHWEST if dD < h else WEST
    if dX >= 0:
        if dD >= i32(2 * dX):
            return SOUTH
        return SOUTHEAST if dD > h else EAST
    if dD >= i32(-2 * dX):
        return SOUTH
    return SOUTHWEST if dD > -h else WEST


def HeroSeekTarget(sc, h):
    best = 0xFFFFFF
    chosen = None
    for m in sc.layer(LAYER_MONSTER):
        if m.state != STATE_ROAMING:
            continue
        a = i32(m.depth - h.depth)
        b = i32(m.x - h.x)
        d2 = i32(i32(a * a) + i32(b * b))
        if d2 < best:
            best = d2
            chosen = m
            sc.targetMonster = m
    if chosen is not None:
        dX = i32(chosen.x - h.x)
        dD = i32(chosen.depth - h.depth)
        d2 = i32(i32(dX * dX) + i32(dD * dD))
        far = tdiv(i32(h.scale * 192), 100)
        near = tdiv(i32(h.scale * 128), 100)
        far2 = i32(far * far)
        near2 = i32(near * near)
    COVER["hero scan: " + ("no candidate" if chosen is None else
                           "out of reach" if d2 >= far2 else
                           "approach" if d2 > near2 else "aimed cast")] += 1
    if chosen is not None and d2 < 0:
        COVER["hero scan: squared distance wrapped"] += 1
    if chosen is None or d2 >= far2:
        SelectHeroIdleScript(h)
        sc.SetBehaviour(h, HeroDecide)
    elif d2 > near2:
        d = octant(dX, dD)
        h.dir = d
        h.counter = 8
        h.select("HeroWalkAnim", d)
        sc.SetBehaviour(h, HERO_WALKERS[d])
    else:
        h.dir = octant(dX, dD)
        sc.targetMonster.state = STATE_TARGETED
        StartHeroCast(sc, h, 1)


def StartHeroCast(sc, h, mode):
    o = tdiv(i32(h.scale * 4), 100)
    h.x = i32(h.x - o)
    h.y = i32(h.y - o)
    h.depth = i32(h.y + o)
    h.mode = u16(mode)
    SelectHeroCastStartScript(h)
    sc.SetBehaviour(h, HeroCast)


# dir -> (x %, y %, dx %, dy %) of the hero's scale.
SPELL_PLACE = [
    (8, 26, 0, 8),
    (-10, 20, -6, 6),
    (-16, 8, -8, 0),
    (-6, -2, -6, -6),
    (8, -8, 0, -8),
    (22, -2, 6, -6),
    (32, 8, 8, 0),
    (28, 20, 6, 6),
]


def PlaceSpell(h, s):
    px, py, _, _ = SPELL_PLACE[h.dir]
    s.x = i32(h.x + pct(h.scale, px))
    s.y = i32(h.y + pct(h.scale, py))
    s.depth = s.y


def HeroCast(sc, h):
    if not AdvanceAnim(h):
        return
    s = sc.SpawnActor(SpellFly, LAYER_EFFECT)
    if s is not None:
        s.counter = 16
        s.select("SpellFlightAnim", 0)
        s.flags |= FLAG_ALWAYS
        s.flags |= FLAG_ONCE
        s.scale = h.scale
        s.state = SPELL_NEW
        s.dir = h.dir
        s.mode = h.mode
        s.aux0 = 0
        s.aux1 = 0
        PlaceSpell(h, s)
        s.drawnX = s.x
        s.drawnY = s.y
        _, _, vx, vy = SPELL_PLACE[h.dir]
        s.dx = pct(h.scale, vx)
        s.dy = pct(h.scale, vy)
    SelectHeroCastEndScript(h)
    sc.SetBehaviour(h, HeroRecover)


def HeroRecover(sc, h):
    if not AdvanceAnim(h):
        return
    o = tdiv(i32(h.scale * 4), 100)
    h.x = i32(h.x + o)
    h.y = i32(h.y + o)
    h.depth = h.y
    h.mode = 0
    h.counter = u16(2 + sc.NextRandom(2))
    SelectHeroIdleScript(h)
    sc.SetBehaviour(h, HeroIdle)


def Shake(sc, toggle, a):
    """Two pixels right on one tick, back on the next; the toggle is a scene global."""
    if getattr(sc, toggle) == 0:
        setattr(sc, toggle, 1)
        a.x = i32(a.x + 2)
    else:
        setattr(sc, toggle, 0)
        a.x = i32(a.x - 2)


def HeroFlinch(sc, h):
    Shake(sc, "heroFlinchToggle", h)
    if AdvanceAnim(h):
        SelectHeroIdleScript(h)
        sc.SetBehaviour(h, HeroSeekTarget)


# ================================================================ spell


def SpellFly(sc, s):
    t = sc.targetMonster
    r = tdiv(i32(s.scale * 16), 100)
    r2 = i32(r * r)
    for m in sc.layer(LAYER_MONSTER):
        if m.state == STATE_STRUCK:
            continue
        a = i32(i32(m.x + 16) - i32(s.x + 12))
        b = i32(i32(m.y + 16) - i32(s.y + 12))
        if i32(i32(a * a) + i32(b * b)) <= r2:
            COVER["strike"] += 1
            if t is None:
                COVER["strike with no target"] += 1
            elif m is not t:
                COVER["strike on another monster"] += 1
            if s.state == SPELL_NEW:
                COVER["strike on the first tick"] += 1
            if t is not None and m is not t:
                t.state = STATE_ROAMING
            m.state = STATE_STRUCK
            s.depth = i32(m.depth + 1)
            s.state = SPELL_DONE
            s.select("HitBurstAnim", 0)
            sc.SetBehaviour(s, SpellBurst)
            sc.hitCount = i32(sc.hitCount + 1)
            if sc.hitCount == 10:
                sc.hitCount = 0
                COVER["bonus label"] += 1
                SpawnBonusLabel(sc)
            return
    if s.state == SPELL_NEW:
        s.state = SPELL_FLYING
        for i in (1, 2):
            T = sc.SpawnActor(SpellTrailFollow, LAYER_EFFECT)
            if T is None:
                continue
            T.flags |= FLAG_ALWAYS
            T.flags |= FLAG_ONCE
            T.select("SpellTrailAnim", 0)
            T.entry = i
            T.counter = 0
            T.state = 0
            T.scale = s.scale
            T.dir = s.dir
            T.x = i32(s.x - i32(i * s.dx))
            T.y = i32(s.y - i32(i * s.dy))
            T.depth = i32(s.y - i)
            T.dx, T.dy, T.aux0, T.aux1 = s.dx, s.dy, s.aux0, s.aux1
            T.drawnX = s.x
            T.drawnY = s.y
    if t is None:
        COVER["spell flies with no target"] += 1
    if sum(1 for a in sc.layer(LAYER_EFFECT) if a.behaviour is SpellFly) > 1:
        COVER["two spells fly"] += 1
    if t is not None and t.state == STATE_TARGETED and s.mode == 1:
        COVER["spell homes"] += 1
        s.aux0 = tdiv(i32(t.x - s.x), 10)
        s.aux1 = tdiv(i32(t.y - s.y), 10)
    else:
        s.aux0 = 0
        s.aux1 = 0
    s.counter = u16(s.counter - 1)
    if s.counter == 0:
        COVER["spell expires"] += 1
        if t is not None:
            t.state = STATE_ROAMING
        s.state = SPELL_DONE
        sc.ReleaseActor(s)
        return
    s.x = i32(s.x + i32(s.dx + s.aux0))
    s.y = i32(s.y + i32(s.dy + s.aux1))
    if AdvanceAnim(s):
        s.select("SpellFlightAnim", 0)


def SpawnBonusLabel(sc):
    hero = sc.hero()
    L = sc.SpawnActor(BonusLabelRise, LAYER_HERO)
    if L is None:
        return
    L.flags |= FLAG_ALWAYS
    L.flags |= FLAG_ONCE
    L.select("BonusLabelAnim", 0)
    L.counter = 6
    L.state = 0
    L.scale = 100
    L.dir = hero.dir
    L.x = i32(hero.x + 4)
    L.y = i32(hero.y + 40)
    L.depth = 0xFFFFFF


def SpellTrailFollow(sc, t):
    tm = sc.targetMonster
    if tm is not None and tm.state == STATE_STRUCK:
        COVER["trail vanishes"] += 1
        sc.ReleaseActor(t)
        return
    if t.prev.i is None:
        COVER["trail follows the head sentinel"] += 1
    t.x = t.prev.drawnX
    t.y = t.prev.drawnY
    if AdvanceAnim(t):
        sc.ReleaseActor(t)


def SpellBurst(sc, s):
    if AdvanceAnim(s):
        sc.ReleaseActor(s)


def BonusLabelRise(sc, L):
    if L.counter > 3:
        L.y = i32(L.y - 20)
    if AdvanceAnim(L):
        L.select("BonusLabelAnim", 0)
    L.counter = u16(L.counter - 1)
    if L.counter == 0:
        sc.ReleaseActor(L)


# ================================================================ monsters


def SelectMonsterWalkScript(m):
    if m.mode > 3:
        return
    d = m.dir if m.dir < 8 else SOUTH
    m.select("MonsterWalkAnim", m.mode * 8 + d)


def SelectMonsterStruckScript(m):
    if m.mode > 3:
        return
    d = m.dir if m.dir < 8 else SOUTH
    m.select("MonsterStruckAnim", m.mode * 8 + d)


def depth_rule(m):
    m.depth = i32(m.y - 16) if m.mode == 1 else m.y


def SpawnMonster(sc):
    m = sc.SpawnActor(MonsterEnter, LAYER_MONSTER)
    if m is None:
        return None
    kind = sc.NextRandom(4)
    m.select("MonsterWalkAnim", kind * 8 + SOUTH)
    m.depth = i32(m.y - 16) if kind == 1 else m.y
    m.mode = kind
    m.flags |= FLAG_ALWAYS
    m.flags |= FLAG_ONCE
    m.x = sc.viewWidth
    m.y = sc.viewHeight
    m.scale = 200
    m.state = STATE_ROAMING
    m.dx = 4
    m.dy = 4
    m.aux0 = 0
    return m


def MonsterEnter(sc, m):
    fw, fh = m.frame_size()
    if m.state == STATE_STRUCK:
        COVER["monster entry loses a strike"] += 1
    m.state = STATE_ROAMING
    kind = sc.NextRandom(4)
    m.select("MonsterWalkAnim", kind * 8 + SOUTH)
    m.mode = kind
    depth_rule(m)
    axis = sc.NextRandom(2)
    if axis == 0:
        m.axisToggle = 0
        m.x = sc.NextRandom(i32(sc.viewWidth - fw))
        m.counter = u16((sc.NextRandom(sc.viewHeight) >> 4) + 4)
        side = sc.NextRandom(2)
        if side == 0:
            m.dir = SOUTH
            SelectMonsterWalkScript(m)
            m.y = -fh
            depth_rule(m)
            sc.SetBehaviour(m, MONSTER_WALKERS[SOUTH])
        else:
            m.dir = NORTH
            SelectMonsterWalkScript(m)
            m.y = sc.viewHeight
            depth_rule(m)
            sc.SetBehaviour(m, MONSTER_WALKERS[NORTH])
    else:
        m.axisToggle = 1
        m.y = sc.NextRandom(i32(sc.viewHeight - fh))
        depth_rule(m)
        m.counter = u16((sc.NextRandom(sc.viewWidth) >> 4) + 4)
        side = sc.NextRandom(2)
        if side == 0:
            m.dir = EAST
            SelectMonsterWalkScript(m)
            m.x = -fw
            sc.SetBehaviour(m, MONSTER_WALKERS[EAST])
        else:
            m.dir = WEST
            SelectMonsterWalkScript(m)
            m.x = sc.viewWidth
            sc.SetBehaviour(m, MONSTER_WALKERS[WEST])
    m.drawnX = m.x
    m.drawnY = m.y


def struck_check(sc, m):
    if m.state == STATE_STRUCK:
        m.counter = 7
        SelectMonsterStruckScript(m)
        sc.SetBehaviour(m, MonsterStruck)
        return True
    return False


def step_sizes(m):
    return tdiv(i32(m.scale * m.dx), 100), tdiv(i32(m.scale * m.dy), 100)


def monster_move(m, d):
    sx, sy = step_sizes(m)
    if STEP_X[d]:
        m.x = i32(m.x + STEP_X[d] * sx)
    if STEP_Y[d]:
        m.y = i32(m.y + STEP_Y[d] * sy)


def walker_leaves(sc, m, d, sw, sh):
    x, y = m.x, m.y
    if d == SOUTH:
        return i32(sc.viewHeight - sh) < y
    if d == SOUTHWEST:
        return x < 0 or i32(sc.playHeight - sh) < y
    if d == WEST:
        return x < 0
    if d == NORTHWEST:
        return x < 0 or y < 0
    if d == NORTH:
        return y < 0
    if d == NORTHEAST:
        return i32(sc.playWidth - sw) < x or y < 0
    if d == EAST:
        return i32(sc.viewWidth - sw) < x
    return i32(sc.playWidth - sw) < x or i32(sc.playHeight - sh) < y


def leaver_exits(sc, m, d, sw, sh):
    x, y = m.x, m.y
    pw, ph = sc.playWidth, sc.playHeight
    if d == SOUTH:
        return y > ph
    if d == SOUTHWEST:
        return x < -sw or y > ph
    if d == WEST:
        return x < -sw
    if d == NORTHWEST:
        return x < -sw or y < -sh
    if d == NORTH:
        return y < -sh
    if d == NORTHEAST:
        return x > pw or y < -sh
    if d == EAST:
        return x > pw
    return x > pw or y > ph


def scaled_size(m):
    fw, fh = m.frame_size()
    return tdiv(i32(m.scale * fw), 100), tdiv(i32(m.scale * fh), 100)


def make_monster_walker(d):
    def walker(sc, m):
        sw, sh = scaled_size(m)
        if struck_check(sc, m):
            return
        if AdvanceAnim(m):
            SelectMonsterWalkScript(m)
        monster_move(m, d)
        if d not in (WEST, EAST):
            depth_rule(m)
        if walker_leaves(sc, m, d, sw, sh):
            COVER["monster leaves"] += 1
            sc.SetBehaviour(m, MONSTER_LEAVERS[d])
            return
        MonsterHop(m)
        CheckHeroContact(sc, m)
        m.counter = u16(m.counter - 1)
        if m.counter == 0:
            sc.SetBehaviour(m, MonsterDecide)

    walker.__name__ = "MonsterWalk" + DIR_SUFFIX[d]
    return walker


def make_monster_leaver(d):
    def leaver(sc, m):
        sw, sh = scaled_size(m)
        if struck_check(sc, m):
            return
        if leaver_exits(sc, m, d, sw, sh):
            sc.SetBehaviour(m, MonsterEnter)
            return
        if AdvanceAnim(m):
            SelectMonsterWalkScript(m)
        monster_move(m, d)
        if d not in (WEST, EAST):
            m.depth = m.y
        MonsterHop(m)

    leaver.__name__ = "MonsterLeave" + DIR_SUFFIX[d]
    return leaver


MONSTER_WALKERS = [make_monster_walker(d) for d in range(8)]
MONSTER_LEAVERS = [make_monster_leaver(d) for d in range(8)]

# New axisToggle -> [a][b] -> (direction, bound is the playfield height).
MONSTER_WALK_CHOICE = {
    1: [[(EAST, False), (NORTHEAST, False)], [(WEST, False), (SOUTHWEST, False)]],
    0: [[(SOUTH, True), (SOUTHEAST, False)], [(NORTH, True), (NORTHWEST, False)]],
}


def MonsterDecide(sc, m):
    choice = sc.NextRandom(2)
    if choice == 0:
        COVER["monster pauses"] += 1
        m.counter = u16(sc.NextRandom(2) + 2)
        SelectMonsterWalkScript(m)
        sc.SetBehaviour(m, MonsterIdle)
        return
    m.axisToggle = u32(m.axisToggle ^ 1)
    a = sc.NextRandom(2)
    b = sc.NextRandom(2)
    # The table is keyed by the whole toggle; it only ever holds 0 or 1.
    d, vertical = MONSTER_WALK_CHOICE[m.axisToggle & 1][a][b]
    bound = sc.playHeight if vertical else sc.playWidth
    m.counter = u16((sc.NextRandom(bound) >> 4) + 4)
    m.dir = d
    SelectMonsterWalkScript(m)
    sc.SetBehaviour(m, MONSTER_WALKERS[d])


def MonsterIdle(sc, m):
    if struck_check(sc, m):
        return
    MonsterHop(m)
    if AdvanceAnim(m):
        m.counter = u16(m.counter - 1)
        SelectMonsterWalkScript(m)
        if m.counter == 0:
            SelectMonsterWalkScript(m)
            sc.SetBehaviour(m, MonsterDecide)


def MonsterHop(m):
    if m.mode != 3:
        return
    p = m.aux0
    if p == 0:
        m.aux0 = 1
        m.y = i32(m.y + 4)
    elif p == 1:
        m.aux0 = 2
        m.y = i32(m.y + 4)
    elif p == 2:
        m.aux0 = 3
        m.y = i32(m.y - 4)
    elif p == 3:
        m.aux0 = 0
        m.y = i32(m.y - 4)


def CheckHeroContact(sc, m):
    hero = sc.hero()
    a = i32(i32(hero.x + 20) - i32(m.x + 16))
    b = i32(hero.depth - m.depth)
    r = tdiv(i32(m.scale * 16), 100)
    if i32(i32(a * a) + i32(b * b)) <= i32(r * r):
        COVER["hero flinches"] += 1
        if hero.behaviour in (HeroCast, HeroRecover):
            COVER["flinch breaks a cast"] += 1
        SelectHeroFlinchScript(hero)
        sc.SetBehaviour(hero, HeroFlinch)


def MonsterStruck(sc, m):
    Shake(sc, "monsterShakeToggle", m)
    if AdvanceAnim(m):
        m.counter = u16(m.counter - 1)
        SelectMonsterStruckScript(m)
        if m.counter == 0:
            COVER["monster replaced"] += 1
            sc.ReleaseActor(m)
            SpawnMonster(sc)


# ================================================================ names

BEHAVIOUR_NAME = {}
for _f in [HeroIdle, HeroDecide, HeroChooseWalk, HeroSeekTarget, HeroCast,
           HeroRecover, HeroFlinch, SpellFly, SpellTrailFollow, SpellBurst,
           BonusLabelRise, MonsterEnter, MonsterDecide, MonsterIdle,
           MonsterStruck] + HERO_WALKERS + MONSTER_WALKERS + MONSTER_LEAVERS:
    BEHAVIOUR_NAME[_f] = _f.__name__

# ================================================================ command line


class UsageError(Exception):
    pass


def parse_int(text, lo, hi, what):
    t = text if text is not None else ""
    if not t or not (t.isdigit() or (t[0] == "-" and t[1:].isdigit())):
        raise UsageError("bad value for " + what + ": " + repr(text))
    v = int(t)
    if v < lo or v > hi:
        raise UsageError("value out of range for " + what + ": " + text)
    return v


def parse_size(text, what):
    if text is None or text.count("x") != 1:
        raise UsageError("bad size for " + what + ": " + repr(text))
    w, h = text.split("x")
    # The trace tool caps each side at 65536; so does the model.
    w = parse_int(w, 1, 65536, what)
    h = parse_int(h, 1, 65536, what)
    return (w, h)


def parse_args(argv):
    opts = {"seed": 0, "monsters": None, "screen": (1024, 768), "view": None,
            "ticks": 100}
    i = 0
    while i < len(argv):
        name = argv[i]
        if name not in ("--seed", "--monsters", "--screen", "--view", "--ticks"):
            raise UsageError("unknown option: " + name)
        if i + 1 >= len(argv):
            raise UsageError("missing value for " + name)
        val = argv[i + 1]
        if name == "--seed":
            opts["seed"] = parse_int(val, 0, 0xFFFFFFFF, name)
        elif name == "--monsters":
            opts["monsters"] = parse_int(val, -0x80000000, 0x7FFFFFFF, name)
        elif name == "--screen":
            opts["screen"] = parse_size(val, name)
        elif name == "--view":
            opts["view"] = parse_size(val, name)
        else:
            opts["ticks"] = parse_int(val, 0, 0x7FFFFFFF, name)
        i += 2
    return opts


def run(opts):
    """Yield the trace lines as dicts: setup first, then one per tick."""
    sc = Scene(opts["seed"], opts["monsters"], opts["screen"], opts["view"])
    yield sc.snapshot(0)
    for k in range(1, opts["ticks"] + 1):
        sc.tick()
        yield sc.snapshot(k)


def main(argv):
    try:
        opts = parse_args(argv)
    except UsageError as e:
        print("model.py: " + str(e), file=sys.stderr)
        return 2
    out = sys.stdout
    for line in run(opts):
        out.write(json.dumps(line, separators=(",", ":")) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
