#!/usr/bin/env python3
"""Checks of the reference model itself against fixed numbers: frame
rectangles, script contents and hand-worked ticks of the scene.

The comparison with nelisav-trace only shows that the two agree; these pin the
model to numbers worked out by hand, so that a shared misreading cannot hide.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import model as M  # noqa: E402


def scene(**kw):
    return M.Scene(kw.get("seed", 0), kw.get("monsters"), kw.get("screen", (1024, 768)),
                   kw.get("view"))


class Arithmetic(unittest.TestCase):
    def test_random_worked_examples(self):
        sc = scene()
        sc.rng = 1
        self.assertEqual(sc.NextRandom(100), 38)
        self.assertEqual(sc.rng, 1103527590)
        sc.SeedRandom(65536 + 5)
        self.assertEqual(sc.rng, 5)
        sc.SeedRandom(0)
        self.assertEqual(sc.NextRandom(977), 0)
        self.assertEqual(sc.rng, 12345)
        # Only the low 16 bits of the bound count; a zero bound still advances.
        for n in (1, 65537, 0, 65536):
            before = sc.rng
            self.assertEqual(sc.NextRandom(n), 0)
            self.assertNotEqual(sc.rng, before)

    def test_truncation_and_wrap(self):
        self.assertEqual(M.tdiv(-7, 2), -3)
        self.assertEqual(M.tdiv(-19, 10), -1)
        self.assertEqual([M.pct(200, p) for p in (4, 8, 16, -6, -10, 26)],
                         [8, 16, 32, -12, -20, 52])
        self.assertEqual(M.i32(46341 * 46341), -2147479015)
        self.assertEqual(M.u16(0 - 1), 65535)


class Tables(unittest.TestCase):
    def test_frame_rows_hold_their_rectangles(self):
        rows = {0: (0, 376, 32, 40), 104: (416, 368, 32, 48), 105: (448, 368, 40, 48),
                176: (376, 0, 24, 24), 366: (640, 544, 32, 32), 450: (608, 704, 32, 40),
                451: (256, 0, 64, 16)}
        for f, r in rows.items():
            self.assertEqual(M.FRAME_TABLE[f], r, f)
        for x, y, w, h in M.FRAME_TABLE:
            self.assertLessEqual(x + w, 688)
            self.assertLessEqual(y + h, 864)

    def test_scripts_hold_their_frames(self):
        S = M.SCRIPTS
        self.assertEqual(S["HeroIdleAnim"][M.NORTHEAST], [35, 36, 37, 38, 39])
        self.assertEqual(S["HeroWalkAnim"][M.SOUTHEAST], list(range(80, 88)))
        self.assertEqual(S["HeroCastEndAnim"][M.EAST], [151, 151, 152, 152, 152, 152])
        self.assertEqual(S["HeroFlinchAnim"][M.WEST], [118] * 6)
        self.assertEqual(S["MonsterWalkAnim"][1 * 8 + 0], [282, 283, 284, 283, 282, 285, 286, 285])
        self.assertEqual(S["MonsterWalkAnim"][3 * 8 + 7], [447, 449, 447, 449])
        self.assertEqual(S["MonsterWalkAnim"][0 * 8 + 7], list(range(244, 250)))
        self.assertEqual([S["MonsterStruckAnim"][k * 8 + 7][0] for k in range(4)],
                         [281, 353, 418, 450])
        self.assertEqual(S["MonsterWalkAnim"][2 * 8 + 7][0], 413)
        self.assertEqual(S["MonsterWalkAnim"][1 * 8 + 7][0], 317)


class Targeting(unittest.TestCase):
    def test_octants(self):
        cases = [((100, -300), M.NORTH), ((150, 50), M.EAST), ((-40, 100), M.SOUTH),
                 ((10, -20), M.NORTH), ((10, -5), M.EAST), ((-3, 1), M.WEST),
                 ((0, 0), M.NORTH), ((0, 5), M.SOUTH), ((10, -6), M.NORTHEAST),
                 ((-10, -6), M.NORTHWEST), ((10, 6), M.SOUTHEAST), ((-10, 6), M.SOUTHWEST)]
        for (dx, dd), want in cases:
            self.assertEqual(M.octant(dx, dd), want, (dx, dd))

    def place(self, sc, dx, dd):
        h = sc.hero()
        m = next(sc.layer(M.LAYER_MONSTER))
        h.x, h.y, h.depth = 400, 300, 300
        m.x, m.depth, m.y = 400 + dx, 300 + dd, 300 + dd
        M.HeroSeekTarget(sc, h)
        return h, m

    def test_seek_ranges(self):
        # Far^2 = 147456 is out of reach, Near^2 = 65536 still casts.
        cases = [((100, -300), "HeroWalkN", 0), ((384, 0), "HeroDecide", 0),
                 ((256, 0), "HeroCast", 1), ((150, 50), "HeroCast", 1)]
        for (dx, dd), behaviour, state in cases:
            sc = scene(monsters=1)
            h, m = self.place(sc, dx, dd)
            self.assertEqual(M.BEHAVIOUR_NAME[h.behaviour], behaviour, (dx, dd))
            self.assertEqual(m.state, state)
            self.assertIs(sc.targetMonster, m)

    def test_aimed_cast_east_places_the_spell(self):
        sc = scene(monsters=1)
        h, m = self.place(sc, 150, 50)
        self.assertEqual((h.x, h.y, h.depth, h.dir, h.mode), (392, 292, 300, M.EAST, 1))
        for _ in range(4):
            M.HeroCast(sc, h)
        s = next(sc.layer(M.LAYER_EFFECT))
        self.assertEqual((s.x, s.y, s.depth, s.dx, s.dy, s.counter, s.mode),
                         (456, 308, 308, 16, 0, 16, 1))
        for _ in range(6):
            M.HeroRecover(sc, h)
        self.assertEqual((h.x, h.y, h.depth, h.mode), (400, 300, 300, 0))


class SceneRules(unittest.TestCase):
    def test_setup(self):
        for raw, count in [(None, 2), (-5, 1), (0, 1), (7, 6), (2147483647, 6)]:
            sc = scene(monsters=raw)
            self.assertEqual(len(list(sc.layer(2))), count)
            self.assertEqual([a.i for a in sc.layer(0)], [0])
            self.assertEqual(sc.free_list(), list(range(1 + count, 50)))

    def test_release_then_spawn_ends_the_walk(self):
        sc = scene(monsters=3)
        calls = []
        first, second, third = list(sc.layer(2))

        def replace(s, a):
            calls.append(a.i)
            s.ReleaseActor(a)
            s.SpawnActor(lambda s2, b: calls.append(b.i), 2)

        for a in (first, second, third):
            a.behaviour = lambda s, b: calls.append(b.i)
        first.behaviour = replace
        sc.TickAllLayers()
        self.assertEqual(calls, [1])
        self.assertEqual([a.i for a in sc.layer(2)], [2, 3, 1])

    def test_bonus_label_rises_three_times(self):
        sc = scene()
        sc.hitCount = 9
        h = sc.hero()
        m = next(sc.layer(2))
        m.x, m.y = h.x, h.y
        s = sc.SpawnActor(M.SpellFly, 1)
        s.scale, s.counter, s.x, s.y = 200, 16, h.x + 4, h.y + 4
        sc.tick()
        labels = [a for a in sc.layer(0) if a.behaviour is M.BonusLabelRise]
        self.assertEqual(len(labels), 1)
        L = labels[0]
        ys = [L.y]
        for _ in range(6):
            sc.tick()
            ys.append(L.y)
        self.assertEqual([y - ys[0] for y in ys[:4]], [0, -20, -40, -60])
        self.assertNotIn(L, list(sc.layer(0)))
        self.assertEqual(sc.hitCount, 0)


if __name__ == "__main__":
    unittest.main()
