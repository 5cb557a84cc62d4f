// The four monster kinds, each with its own silhouette and colour: a green
// goblin with a club, a purple bat, a bony skeleton with a rusty blade and a
// red hopping slime.
#include <cmath>

#include "tools/artgen/figures.h"
#include "tools/artgen/puppet.h"

namespace art {

namespace {

constexpr float Pi = 3.14159265f;

// Two dots for eyes, or two little crosses when the monster is struck.
void DrawEyes(Puppet& p, const Facing& F, Vec3 head, float spread, float up, float out, bool struck,
              uint8_t colour, int tall = 1) {
    for (int side = -1; side <= 1; side += 2) {
        Vec3 e = head + F(spread * side, up, out);
        if (struck) {
            p.Decal(e + Vec3{-1, 1, 0}, Shade(MatOutline, 0));
            p.Decal(e + Vec3{1, 1, 0}, Shade(MatOutline, 0));
            p.Decal(e, Shade(MatOutline, 0));
            p.Decal(e + Vec3{-1, -1, 0}, Shade(MatOutline, 0));
            p.Decal(e + Vec3{1, -1, 0}, Shade(MatOutline, 0));
        } else {
            p.Decal(e, colour, 1, tall);
        }
    }
}

// A struck monster flashes: a pale rim round its whole shape and little
// stars of pain over its head, so the hit reads at a glance while it shakes.
void StruckFlash(Puppet& p, Vec3 head, float spread) {
    p.SetOutline(Shade(MatWhite, 5));
    float hx = p.ScreenX(head), hy = p.ScreenY(head);
    const float star[3][2] = {{-1.0f, -0.9f}, {0.15f, -1.35f}, {1.05f, -0.8f}};
    for (int i = 0; i < 3; ++i) {
        float sx = hx + star[i][0] * spread, sy = hy + star[i][1] * spread;
        uint8_t core = Shade(MatSpark, 5), arm = Shade(MatSpark, 3);
        p.Spark(sx, sy, core);
        p.Spark(sx - 1, sy, arm);
        p.Spark(sx + 1, sy, arm);
        p.Spark(sx, sy - 1, arm);
        p.Spark(sx, sy + 1, arm);
    }
}

// stride: -1..1 forward swing of the left leg; struck adds the recoil.
void DrawGoblin(Puppet& p, int dir, float stride, float bob, bool struck) {
    Facing F(dir);
    int hit = struck ? 1 : 0;
    float lean = struck ? -1.5f : 0.8f;
    p.Shadow(F(0, 0, 0), 7.5f, 5);
    for (int side = -1; side <= 1; side += 2) {
        float s = stride * side * -2.8f;
        float lift = std::max(0.0f, -s) * 0.5f;
        p.Capsule(F(2.2f * side, 8 + bob, 0), F(2.6f * side, 1.5f + lift, s), 1.6f, 1.4f, MatGoblin, Matte, hit);
        p.Ellipsoid(F(2.6f * side, 1.2f + lift, s + 0.9f), {1.8f, 1.2f, 2.0f}, MatGoblinCloth, Matte, hit - 1);
    }
    // Pot belly in a ragged tunic.
    p.Ellipsoid(F(0, 11 + bob, 0.6f + lean * 0.3f), {6.2f, 5.2f, 5.6f}, MatGoblinCloth, Matte, hit);
    p.Sphere(F(0, 9.5f + bob, 2.0f + lean * 0.3f), 4.2f, MatGoblin, Matte, hit);
    Vec3 head = F(0, 21 + bob, 1.0f + lean);
    // Arms; the right one swings a club over its shoulder.
    Vec3 handL = struck ? F(-7.5f, 18 + bob, -1) : F(-6.8f, 10.5f + bob, 3.6f * stride);
    p.Capsule(F(-5, 15 + bob, lean * 0.5f), handL, 1.6f, 1.5f, MatGoblin, Matte, hit);
    Vec3 handR = struck ? F(7.5f, 17 + bob, -1) : F(6.8f, 11 + bob, -2.6f * stride + 1);
    p.Capsule(F(5, 15 + bob, lean * 0.5f), handR, 1.6f, 1.5f, MatGoblin, Matte, hit);
    Vec3 clubDir = Normalise(F(0.25f, 1, struck ? -0.9f : -0.35f));
    p.Capsule(handR - clubDir * 1.5f, handR + clubDir * 10, 1.0f, 2.1f, MatWood, Matte, hit);
    p.Sphere(handR + clubDir * 9.5f + F(0.8f, 0, 0.8f), 0.8f, MatBone, Matte, hit);
    // Big round head with long pointed ears.
    p.Sphere(head, 6.0f, MatGoblin, Matte, hit);
    for (int side = -1; side <= 1; side += 2)
        p.Capsule(head + F(4.8f * side, 0.8f, -0.5f), head + F(10.5f * side, 3.2f, -1.5f), 1.7f, 0.4f, MatGoblin, Matte, hit);
    p.Sphere(head + F(0, -1.2f, 5.6f), 1.4f, MatGoblin, Matte, hit + 1);   // nose
    DrawEyes(p, F, head, 2.4f, 0.8f, 5.6f, struck, Shade(MatSpark, 4), 1);
    // Two tusks.
    for (int side = -1; side <= 1; side += 2) p.Decal(head + F(1.8f * side, -3.5f, 5.2f), Shade(MatTusk, 4));
    if (struck) StruckFlash(p, head, 8.5f);
}

// wing: -1 (down) .. 1 (up)
void DrawBat(Puppet& p, int dir, float wing, bool struck) {
    Facing F(dir);
    int hit = struck ? 1 : 0;
    float h = 13.0f + wing * 1.0f;
    p.Shadow(F(0, 0, 0), 5.5f, 3.5f);
    Vec3 body = F(0, h, 0);
    p.Ellipsoid(body, {4.2f, 4.8f, 4.2f}, MatBat, Matte, hit);
    Vec3 head = body + F(0, 4.5f, 1.2f);
    // Wings: a fan of membrane triangles hung from two bony fingers. Turned
    // side-on, they sweep back from the shoulders, so the membrane faces
    // the viewer instead of showing its thin edge.
    float sweep = 0.9f * std::pow(std::fabs(F.right.z), 4.0f);
    float across = std::cos(sweep), back = std::sin(sweep);
    for (int side = -1; side <= 1; side += 2) {
        // Side-on, the far wing beats higher than the near one, so one wing
        // always stands up above the body.
        bool far = F.right.z * side < 0;
        float lift = (wing + sweep * (far ? 0.6f : 0.2f)) * 6.0f;
        auto at = [&](float out, float up, float fwd) { return body + F(out * across * side, up, fwd - out * back); };
        Vec3 root = at(3.2f, 1.5f, -0.5f);
        Vec3 elbow = at(9.0f, 3.0f + lift * 0.6f, -1.5f);
        Vec3 tip = at(14.0f, 1.0f + lift, -2.0f);
        Vec3 lower = at(7.5f, -4.5f + lift * 0.3f, -1.0f);
        Vec3 low2 = at(12.0f, -3.0f + lift * 0.7f, -1.8f);
        p.Triangle(root, elbow, lower, MatBatWing, hit);
        p.Triangle(elbow, tip, low2, MatBatWing, hit);
        p.Triangle(elbow, low2, lower, MatBatWing, hit);
        p.Capsule(root, elbow, 0.7f, 0.6f, MatBat, Matte, hit);
        p.Capsule(elbow, tip, 0.6f, 0.4f, MatBat, Matte, hit);
        // Finger bones fan out from the wrist across the membrane, so a
        // wing seen flat shows its ribs instead of one plain shape.
        for (Vec3 end : {low2, lower})
            for (int i = 1; i < 8; ++i) p.PaintOn(elbow + (end - elbow) * (i / 8.0f), Shade(MatBatWing, 0), MatBatWing);
    }
    p.Sphere(head, 3.6f, MatBat, Matte, hit);
    for (int side = -1; side <= 1; side += 2)
        p.Capsule(head + F(2.0f * side, 2.0f, 0), head + F(3.4f * side, 6.0f, -0.5f), 1.3f, 0.3f, MatBat, Matte, hit);
    DrawEyes(p, F, head, 1.5f, 0.5f, 3.5f, struck, Shade(MatFire, 4), 1);
    if (!struck) p.Decal(head + F(0, -1.6f, 3.4f), Shade(MatWhite, 5));   // a fang
    // Little feet tucked under.
    for (int side = -1; side <= 1; side += 2) p.Sphere(body + F(1.5f * side, -4.6f, 0), 0.9f, MatBat, Matte, hit - 1);
    if (struck) StruckFlash(p, head, 6.5f);
}

// stride: -1..1, the left leg's swing.
void DrawSkeleton(Puppet& p, int dir, float stride, bool struck) {
    Facing F(dir);
    // Bone is pale already: struck, it keeps its shades so the bright rim
    // stands apart from it.
    int hit = 0;
    float lean = struck ? -1.8f : 0.4f;
    float bob = -0.6f * std::fabs(stride);
    p.Shadow(F(0, 0, 0), 6.5f, 4.5f);
    for (int side = -1; side <= 1; side += 2) {
        float s = stride * side * 3.2f;
        float lift = std::max(0.0f, s) * 0.35f;
        Vec3 hip = F(2.0f * side, 11 + bob, 0), knee = F(2.2f * side, 6 + bob + lift, s * 0.6f + 0.4f);
        Vec3 foot = F(2.3f * side, 1.2f + lift, s);
        p.Capsule(hip, knee, 0.8f, 0.8f, MatBone, Matte, hit);
        p.Capsule(knee, foot, 0.8f, 0.8f, MatBone, Matte, hit);
        p.Sphere(knee, 1.2f, MatBone, Matte, hit);
        p.Ellipsoid(foot + F(0, 0, 1), {1.3f, 0.9f, 1.8f}, MatBone, Matte, hit - 1);
    }
    // Pelvis, spine and a ribcage of stacked hoops.
    p.Ellipsoid(F(0, 11.5f + bob, 0), {3.4f, 1.6f, 2.2f}, MatBone, Matte, hit);
    p.Capsule(F(0, 11 + bob, -0.5f), F(0, 22 + bob, lean - 0.5f), 0.8f, 0.8f, MatBone, Matte, hit - 1);
    for (int i = 0; i < 3; ++i)
        p.Ellipsoid(F(0, 15.0f + i * 2.3f + bob, lean * (0.4f + i * 0.2f)), {3.6f - i * 0.2f, 0.9f, 2.6f}, MatBone, Matte, hit);
    // Arms; the right hand holds a short rusty blade.
    Vec3 handL = struck ? F(-6.5f, 20 + bob, -1) : F(-5.5f, 12.5f + bob, 4.0f * stride);
    p.Capsule(F(-4, 21 + bob, lean), handL, 0.8f, 0.7f, MatBone, Matte, hit);
    p.Sphere(handL, 1.1f, MatBone, Matte, hit);
    Vec3 handR = struck ? F(6.5f, 20 + bob, -1) : F(5.5f, 12.5f + bob, -3.6f * stride + 1.5f);
    p.Capsule(F(4, 21 + bob, lean), handR, 0.8f, 0.7f, MatBone, Matte, hit);
    Vec3 blade = Normalise(F(0.1f, 1, struck ? -0.4f : 0.9f));
    p.Capsule(handR + blade * 1.2f, handR + blade * 9.5f, 0.9f, 0.5f, MatMetal, Shiny, hit);
    p.Capsule(handR + F(-1.8f, 0, 0) + blade * 1.0f, handR + F(1.8f, 0, 0) + blade * 1.0f, 0.6f, 0.6f, MatWood, Matte, hit);
    p.Sphere(handR, 1.1f, MatBone, Matte, hit);
    // A skull with dark sockets and a grin.
    Vec3 head = F(0, 27 + bob, lean * 1.4f);
    p.Sphere(head, 4.9f, MatBone, Shiny, hit);
    p.Ellipsoid(head + F(0, -3.4f, 1.6f), {3.0f, 1.6f, 2.6f}, MatBone, Matte, hit);
    if (struck) {
        DrawEyes(p, F, head, 2.0f, 0.2f, 4.7f, true, 0);
    } else {
        for (int side = -1; side <= 1; side += 2) {
            p.Decal(head + F(2.0f * side, 0.6f, 4.7f), Shade(MatOutline, 0), 2, 2);
            p.Decal(head + F(2.0f * side, 0.2f, 4.8f), Shade(MatFire, 4));
        }
        p.Decal(head + F(-1.5f, -3.6f, 3.9f), Shade(MatOutline, 1), 3, 1);
    }
    if (struck) StruckFlash(p, head, 7.0f);
}

// squash: 0 sitting, 1 stretched in the air; struck flattens it.
void DrawSlime(Puppet& p, int dir, int pose) {
    Facing F(dir);
    bool struck = pose == 2;
    int hit = struck ? 1 : 0;
    // The scene itself lifts it through each hop and swaps these two poses
    // every tick, so the poses only squash and stretch it: flat and wide on
    // the ground, tall and narrow just leaving it.
    float lift = pose == 1 ? 2.0f : 0;
    Vec3 r = pose == 0 ? Vec3{9.8f, 5.0f, 8.6f} : pose == 1 ? Vec3{7.0f, 8.8f, 6.6f} : Vec3{10.4f, 4.2f, 9.4f};
    p.Shadow(F(0, 0, 0), pose == 1 ? 6.5f : 10.0f, pose == 1 ? 4.2f : 6.8f);
    Vec3 c = F(0, r.y + lift, 0);
    p.Ellipsoid(c, r, MatSlime, Shiny, hit);
    // A curl on top, bent backwards.
    p.Capsule(c + F(0, r.y - 0.8f, -0.5f), c + F(0, r.y + 2.0f, -2.5f), 1.4f, 0.5f, MatSlime, Shiny, hit);
    // Eyes high on its front, wherever the squash puts that.
    if (struck) {
        DrawEyes(p, F, c + F(0, r.y * 0.5f, 0), 3.2f, 0, r.z * 0.8f, true, 0);
    } else {
        for (int side = -1; side <= 1; side += 2) {
            Vec3 e = c + F(0.35f * r.x * side, 0.55f * r.y, 0.75f * r.z);
            p.Decal(e + Vec3{-0.5f, 1, 0}, Shade(MatWhite, 5), 2, 3);
            p.Decal(e + Vec3{0, 0.5f, 0.2f}, Shade(MatEye, 0), 1, 2);
        }
        p.Decal(c + F(-0.8f, 0.2f * r.y, 0.97f * r.z), Shade(MatSlime, 0), 2, 1);   // a small mouth
    }
    if (struck) StruckFlash(p, c + F(0, r.y * 0.5f, 0), 9.0f);
}

constexpr float GroundX = 16;

}  // namespace

void DrawGoblinFrame(Image& img, int x0, int y0, int dir, int phase, bool struck) {
    Puppet p(32, 40, GroundX, 37.5f);
    float a = phase * 2 * Pi / 6;
    DrawGoblin(p, dir, struck ? 0.3f : std::sin(a), struck ? 0 : 0.6f * std::fabs(std::cos(a)) - 0.3f, struck);
    p.Resolve(img, x0, y0);
}

void DrawBatFrame(Image& img, int x0, int y0, int dir, int column, bool struck) {
    const float wing[5] = {0, 0.5f, 1, -0.5f, -1};
    Puppet p(32, 32, GroundX, 29.5f);
    DrawBat(p, dir, struck ? 0.8f : wing[column], struck);
    p.Resolve(img, x0, y0);
}

void DrawSkeletonFrame(Image& img, int x0, int y0, int dir, int column, bool struck) {
    const float stride[5] = {0, 0.5f, 1, -0.5f, -1};
    Puppet p(32, 40, GroundX, 37.5f);
    DrawSkeleton(p, dir, struck ? 0.2f : stride[column], struck);
    p.Resolve(img, x0, y0);
}

void DrawSlimeFrame(Image& img, int x0, int y0, int dir, int pose) {
    Puppet p(32, 40, GroundX, 37.5f);
    DrawSlime(p, dir, pose);
    p.Resolve(img, x0, y0);
}

}  // namespace art
