// The heroine: a small sorceress in a pointed hat and blue robe, with long
// copper hair and a staff topped by a glowing orb, built from simple solids
// so that all eight facings come from one description.
#include <algorithm>
#include <cmath>

#include "tools/artgen/figures.h"
#include "tools/artgen/puppet.h"

namespace art {

namespace {

constexpr float Pi = 3.14159265f;

// Eyes as they are painted on the face.
enum class Eyes { Open, Shut, Squeezed };

struct HeroPose {
    float bob = 0;             // whole body up (+) or down
    float stepL = 0, stepR = 0;   // foot forward offset
    float liftL = 0, liftR = 0;   // foot lift
    float armL = 0;            // left hand forward swing
    float lean = 0;            // torso lean forward (+) or back (-)
    Eyes eyes = Eyes::Open;
    // Staff hand, local to the figure, and where the staff's tip points.
    Vec3 hand{7.2f, 12.5f, 1.4f};
    Vec3 tipDir{0.12f, 1, 0};
    float staffBelow = 10.5f, staffAbove = 18.0f;
    float staffAhead = 3.2f;   // extra reach forward in profile
    float staffClear = 6.0f;   // least distance on screen from her centre line
    float orb = 1.9f;          // orb radius
    int glints = 0;            // sparkles around the orb
    int glintPhase = 0;
    bool bothHands = false;    // left hand also on the staff
    float grip = 0;            // if set, the left hand holds the shaft this far ahead of the right
};

// How far a facing turns her side to the viewer: 0 seen from the front or
// back, 1 in profile.
float SideOn(const Facing& F) { return std::fabs(F.right.z); }

// In profile the staff hand is on the line of sight through her face, so the
// staff is carried further ahead there and leans forward, clear of her nose.
Vec3 StaffHand(const Facing& F, const HeroPose& pose) {
    float ahead = pose.staffAhead * std::pow(SideOn(F), 6.0f);
    Vec3 hand = F(pose.hand.x, pose.hand.y + pose.bob, pose.hand.z + ahead);
    // Carried, the staff stays beside her on screen, never across her head.
    if (std::fabs(hand.x) < pose.staffClear) hand.x = hand.x < 0 ? -pose.staffClear : pose.staffClear;
    return hand;
}

void DrawStaff(Puppet& p, const Facing& F, const HeroPose& pose) {
    Vec3 hand = StaffHand(F, pose);
    float lean = pose.staffAhead * 0.07f * std::pow(SideOn(F), 6.0f);
    Vec3 dir = Normalise(F(pose.tipDir.x, pose.tipDir.y, pose.tipDir.z + lean));
    Vec3 foot = hand - dir * pose.staffBelow, top = hand + dir * pose.staffAbove;
    p.Capsule(foot, top, 0.7f, 0.75f, MatWood);
    // A little gold claw holds the orb.
    p.Sphere(top, 1.0f, MatTrim, Shiny);
    Vec3 orb = top + dir * (pose.orb + 0.4f);
    p.Sphere(orb, pose.orb, MatGlow, Glowing);
    for (int i = 0; i < pose.glints; ++i) {
        float a = (static_cast<float>(i) / pose.glints + pose.glintPhase * 0.13f) * 2 * Pi;
        float rr = pose.orb + 2.2f + (i % 2) * 1.2f;
        p.Spark(p.ScreenX(orb) + std::cos(a) * rr, p.ScreenY(orb) + std::sin(a) * rr,
                Shade(i % 2 ? MatGlow : MatWhite, i % 2 ? 4 : 5));
    }
}

// Seen from behind, strands down the back of her hair: two dark partings and
// a lit streak on the side the light comes from, from the crown to the tip.
void DrawHairStrands(Puppet& p, const Facing& F, Vec3 head, Vec3 tailTop, Vec3 tailEnd) {
    const struct { float across; uint8_t colour; int last; } strands[3] = {
        {-0.55f, Shade(MatHair, 1), 24}, {0.5f, Shade(MatHair, 1), 24}, {-0.05f, Shade(MatHair, 4), 14}};
    for (const auto& s : strands)
        for (int i = 0; i <= s.last; ++i) {
            float t = i / 24.0f;
            Vec3 at;
            if (t < 0.4f) {   // over the back of the head and the mass on her neck
                float u = t / 0.4f;
                at = head + F(s.across * 4.2f, 2.5f - 6.5f * u, -7.0f);
            } else {          // down the tail, narrowing with it
                float u = (t - 0.4f) / 0.6f;
                float r = 2.6f + (0.8f - 2.6f) * u;
                at = tailTop + (tailEnd - tailTop) * u + F(s.across * r, 0, -r);
            }
            p.PaintOn(at, s.colour, MatHair);
        }
}

void DrawHeroFigure(Puppet& p, int dir, const HeroPose& pose) {
    Facing F(dir);
    float b = pose.bob, lean = pose.lean;
    p.SetFloor(static_cast<int>(p.ScreenY({0, 0, 0})));
    p.Shadow(F(0, 0, 0), 7, 4.5f);

    // Legs and boots, below the robe.
    for (int side = -1; side <= 1; side += 2) {
        float step = side < 0 ? pose.stepL : pose.stepR, lift = side < 0 ? pose.liftL : pose.liftR;
        // A foot set forward is lifted by what the view's tilt would drop it,
        // so her feet stay on one baseline as the frames swap.
        float standingNear = std::max(F(1.8f, 0, 0.7f).z, F(-1.8f, 0, 0.7f).z);
        lift += std::max(0.0f, F(1.8f * side, 0, step + 0.7f).z - standingNear) * 0.45f;
        Vec3 hip = F(1.7f * side, 9 + b, 0);
        Vec3 ankle = F(1.8f * side, 1.6f + lift, step);
        p.Capsule(hip, ankle, 1.3f, 1.2f, MatBoot, Matte, -1);
        p.Ellipsoid(F(1.8f * side, 1.2f + lift, step + 0.7f), {1.6f, 1.3f, 1.8f}, MatBoot, Shiny);
    }

    // Robe: a bell of a skirt, a slim body, a gold belt.
    p.Ellipsoid(F(0, 10.2f + b, -0.2f + lean * 0.3f), {5.4f, 4.6f, 4.8f}, MatRobe);
    p.Capsule(F(0, 12 + b, lean * 0.4f), F(0, 19 + b, lean), 3.9f, 3.3f, MatRobe);
    for (int i = 0; i < 12; ++i) {
        float a = i * Pi / 6;
        p.Sphere(F(std::cos(a) * 3.9f, 14.2f + b, std::sin(a) * 3.9f + lean * 0.6f), 0.8f, MatTrim, Shiny);
    }
    // Hem trim.
    for (int i = 0; i < 28; ++i) {
        float a = i * Pi / 14;
        p.Sphere(F(std::cos(a) * 5.0f, 6.6f + b, std::sin(a) * 4.4f - 0.2f), 0.6f, MatTrim, Matte);
    }

    // The free (left) arm swings opposite the left leg.
    Vec3 shoulderL = F(-3.9f, 19 + b, lean);
    Vec3 handL = pose.bothHands ? F(pose.hand.x - 2.5f, pose.hand.y + 3 + b, pose.hand.z + 0.8f)
                                : F(-4.7f, 13.2f + b, 1.2f + pose.armL);
    if (pose.grip > 0) handL = StaffHand(F, pose) + Normalise(F(pose.tipDir.x, pose.tipDir.y, pose.tipDir.z)) * pose.grip;
    // A shade lighter than the robe, so the arm reads against her body.
    p.Capsule(shoulderL, handL, 1.4f, 1.2f, MatRobe, Matte, 1);
    p.Sphere(handL, 1.2f, MatSkin);
    Vec3 shoulderR = F(3.9f, 19 + b, lean);
    Vec3 handR = StaffHand(F, pose);
    p.Capsule(shoulderR, handR, 1.4f, 1.2f, MatRobe);
    p.Sphere(handR, 1.2f, MatSkin);
    DrawStaff(p, F, pose);

    // Puffed sleeves mark her shoulders, above all from behind.
    for (int side = -1; side <= 1; side += 2) p.Sphere(F(3.7f * side, 18.6f + b, lean), 2.1f, MatRobe, Matte, 1);

    // Head with hair: a cap of hair behind and above, a fringe, side locks
    // and a tail down her back. Turned side-on, the locks swing back behind
    // her ear so the face shows.
    float side = SideOn(F);
    Vec3 head = F(0, 24.8f + b, lean * 1.3f);
    p.Sphere(head, 5.7f, MatSkin);
    // The cap of hair stays under the brim, so from behind the brim shows
    // as a band across her head instead of hair bulging through it.
    p.Sphere(head + F(0, -0.2f, -2.0f - 0.9f * side), 5.7f, MatHair, Shiny);
    p.Ellipsoid(head + F(0, 3.4f, 2.4f - 0.4f * side), {4.4f, 1.8f, 3.0f}, MatHair, Shiny);
    for (int s = -1; s <= 1; s += 2)
        p.Capsule(head + F(4.5f * s, 0.5f, 0.6f - 2.6f * side), head + F(4.8f * s, -4.6f, 0.2f - 3.6f * side), 1.6f, 1.1f, MatHair);
    // From behind, the hair falls as one mass over her neck and tapers down
    // her back, narrower than her shoulders.
    p.Ellipsoid(head + F(0, -3.6f, -3.3f), {4.4f, 3.8f, 2.4f}, MatHair, Shiny);
    Vec3 tailTop = head + F(0, -4, -4.2f), tailEnd = F(0, 15.5f + b, -4.2f + lean * 0.4f);
    p.Capsule(tailTop, tailEnd, 2.6f, 0.8f, MatHair);
    if (F.forward.z < -0.2f) DrawHairStrands(p, F, head, tailTop, tailEnd);
    // A small nose, which gives her profile its point.
    p.Sphere(head + F(0, -1.1f, 5.3f), 1.2f, MatSkin, Matte, 1);

    // Face: eyes, a touch of blush.
    for (int s = -1; s <= 1; s += 2) {
        // Side-on, the eyes sit further round the head, back from the nose.
        float across = 2.3f + 1.8f * side * side * side;
        Vec3 eye = head + F(across * s, -0.4f, std::sqrt(5.7f * 5.7f - across * across - 0.2f));
        if (pose.eyes == Eyes::Open) {
            p.Decal(eye + Vec3{0, 0.4f, 0}, Shade(MatEye, 0), 1, 2);
        } else if (pose.eyes == Eyes::Shut) {
            p.Decal(eye + Vec3{0, -0.6f, 0}, Shade(MatSkin, 0), 1, 1);
        } else {
            p.Decal(eye, Shade(MatEye, 0), 1, 1);
        }
        p.Decal(head + F(3.6f * s, -2.6f, 4.2f), Shade(MatSlime, 4), 1, 1);
    }

    // The pointed hat: a wide brim, a cone with its tip bent back, a gold band.
    Vec3 brim = head + F(0, 4.2f, -0.4f);
    for (float r = 1.5f; r <= 6.9f; r += 1.35f)
        for (int i = 0, n = static_cast<int>(r * 4); i < n; ++i) {
            float a = i * 2 * Pi / n;
            p.Ellipsoid(brim + F(std::cos(a) * r, 0, std::sin(a) * r), {1.2f, 0.6f, 1.2f}, MatHat);
        }
    for (int i = 0; i < 20; ++i) {
        float t = i / 19.0f;
        float bend = t * t * 3.2f;
        p.Sphere(brim + F(bend * 0.4f, 0.6f + t * 8.0f, -bend), 4.2f * (1 - t) + 0.5f, MatHat, Shiny);
    }
    for (int i = 0; i < 14; ++i) {
        float a = i * Pi / 7;
        p.Sphere(brim + F(std::cos(a) * 4.2f, 1.3f, std::sin(a) * 4.2f), 0.75f, MatTrim, Shiny);
    }
}

// Where the standing figure's feet meet the ground inside a 32 x 40 frame.
constexpr float GroundX = 16, GroundY = 37.5f;

}  // namespace

void DrawHeroPortrait(Image& img) {
    Puppet p(img.width, img.height, img.width / 2.0f + 1, 47.0f);
    p.SetScale(1.32f);
    HeroPose pose;
    pose.glints = 4;
    DrawHeroFigure(p, 0, pose);
    p.Resolve(img, 0, 0);
}

void DrawHeroStanding(Image& img, int x0, int y0, int dir, int phase) {
    Puppet p(32, 40, GroundX, GroundY);
    HeroPose pose;
    pose.glints = 2;
    pose.glintPhase = phase;
    pose.bob = phase == 2 || phase == 3 ? 0.35f : 0;   // a breath
    DrawHeroFigure(p, dir, pose);
    p.Resolve(img, x0, y0);
}

void DrawHeroWalking(Image& img, int x0, int y0, int dir, int phase) {
    Puppet p(32, 40, GroundX, GroundY);
    HeroPose pose;
    float a = phase * 2 * Pi / 8;
    // A long stride so the feet show under the robe; the foot on the ground
    // moves back while the other swings forward in the air.
    pose.stepL = 3.8f * std::sin(a);
    pose.stepR = -pose.stepL;
    pose.liftL = std::max(0.0f, std::cos(a)) * 1.8f;
    pose.liftR = std::max(0.0f, -std::cos(a)) * 1.8f;
    // Lowest with her feet apart, highest as they pass: a one-pixel bob.
    pose.bob = 0.55f - 1.1f * std::fabs(std::sin(a));
    pose.armL = -2.6f * std::sin(a);
    pose.hand.z = 1.2f + 1.2f * std::sin(a);
    pose.lean = 0.6f;
    DrawHeroFigure(p, dir, pose);
    p.Resolve(img, x0, y0);
}

void DrawHeroFlinch(Image& img, int x0, int y0, int dir) {
    Puppet p(32, 48, GroundX, GroundY);
    HeroPose pose;
    pose.lean = -1.6f;
    pose.eyes = Eyes::Squeezed;
    pose.stepL = -1.2f;
    pose.stepR = 0.8f;
    pose.armL = -2.0f;
    pose.hand = {5.2f, 15.0f, -0.8f};
    pose.tipDir = {0.35f, 1, -0.45f};
    DrawHeroFigure(p, dir, pose);
    // Little stars of pain around her head.
    for (int i = 0; i < 3; ++i) {
        float a = (i * 120 + 30) * Pi / 180;
        p.Spark(GroundX + std::cos(a) * 9, GroundY - 33 + std::sin(a) * 3, Shade(MatSpark, 5 - i % 2));
    }
    p.Resolve(img, x0, y0);
}

// stage 0: wind-up, staff raised; 1: the thrust; 2: holding it as the glow fades.
void DrawHeroCast(Image& img, int x0, int y0, int dir, int stage) {
    Puppet p(40, 48, GroundX + 4, GroundY + 4);
    HeroPose pose;
    if (stage == 0) {
        pose.staffClear = 5.5f;   // raised beside her, not over her face
        pose.hand = {6.4f, 22.0f, 1.0f};
        pose.tipDir = {0.45f, 1, 0.05f};
        pose.staffBelow = 8;
        pose.staffAbove = 11;
        pose.orb = 2.6f;
        pose.glints = 6;
        pose.bothHands = true;
        pose.lean = -0.5f;
    } else {
        // Seen from the front she thrusts the staff at the viewer in both
        // hands: it points out of the picture and a little aside, so its
        // foreshortened shaft runs from her hands to a big flaring orb held
        // out in front of her chest.
        float atViewer = std::pow(std::max(0.0f, Facing(dir).forward.z), 8.0f);
        auto mix = [atViewer](float side, float front) { return side + (front - side) * atViewer; };
        pose.staffClear = 0;
        pose.hand = {mix(2.8f, 0.8f), mix(16.5f, 16.0f), mix(5.5f, 4.5f)};
        pose.tipDir = {mix(0, 0.8f), mix(0.25f, 0.3f), 1};
        pose.grip = atViewer > 0.5f ? 2.4f : 0;
        pose.staffBelow = 6;
        pose.staffAbove = mix(10, 10.5f);
        pose.orb = (stage == 1 ? 2.4f : 1.9f) + atViewer * 0.6f;
        pose.glints = (stage == 1 ? 5 : 2) + (atViewer > 0.5f ? 2 : 0);
        pose.glintPhase = 3;
        pose.lean = 1.2f;
        pose.stepL = 2.0f;
        pose.stepR = -1.5f;
        pose.armL = -2.5f;
    }
    DrawHeroFigure(p, dir, pose);
    p.Resolve(img, x0, y0);
}

}  // namespace art
