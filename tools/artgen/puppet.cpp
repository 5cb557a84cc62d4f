/*
 * Projects simple solids onto a small grid of cells and keeps the nearest colour in each. Solids
 * go through Plot, which compares depths, while Shadow, Decal, PaintOn and Spark write cells under
 * rules of their own and set flags that Resolve reads later. Decal and PaintOn mark only cells
 * already filled, so they have to come after the solids they decorate. Resolve runs last, adds the
 * dark lines and copies coloured pixels to the sheet. Scale and floor affect only the drawing
 * calls that follow, since cells hold finished pixels.
 */
#include "tools/artgen/puppet.h"

#include <algorithm>

namespace art {

namespace {

constexpr float Tilt = 0.42f;   // how far the camera looks down, radians
const Vec3 Light = Normalise({-0.55f, 0.7f, 0.55f});

}  // namespace

// Directions step by 45 degrees, with +z pointing at the viewer. Direction 0 gives forward (0, 0,
// 1) and right (-1, 0, 0), so a figure facing the viewer has its right hand at screen left;
// direction 2 gives forward (-1, 0, 0).
Facing::Facing(int dir) {
    float a = static_cast<float>(dir) * 3.14159265f / 4;
    forward = {-std::sin(a), 0, std::cos(a)};
    right = {-std::cos(a), 0, -std::sin(a)};
}

Puppet::Puppet(int width, int height, float originX, float originY)
    : w_(width), h_(height), ox_(originX), oy_(originY), cosT_(std::cos(Tilt)), sinT_(std::sin(Tilt)),
      cells_(static_cast<size_t>(width) * height) {}

void Puppet::Plot(int x, int y, float depth, uint8_t colour, bool glow) {
    // One pixel of margin stays free for the outline.
    if (x < 1 || y < 1 || x >= w_ - 1 || y >= h_ - 1 || y > floor_) return;
    Cell& c = cells_[static_cast<size_t>(y) * w_ + x];
    // Larger depth is nearer, and on a tie the earlier drawing stays.
    if (depth <= c.depth) return;
    c.depth = depth;
    c.colour = colour;
    c.glow = glow;
    c.shadow = false;
}

uint8_t Puppet::ShadeOf(Vec3 n, Material m, Finish finish, int shift) const {
    // The lamp is ignored here: n.z of 1 gives 5 and n.z of 0 gives 1 before the shift. The lower
    // limit of 1 keeps glow off shade 0, which Resolve uses for contours.
    if (finish == Glowing) {   // brightest where it faces the viewer
        int s = static_cast<int>(n.z * 4.2f + 1.2f) + shift;
        return Shade(m, std::clamp(s, 1, 5));
    }
    float lambert = std::max(0.0f, Dot(n, Light));
    int s = 1 + static_cast<int>(lambert * 3.6f + 0.75f);   // 1..4, highlight kept for shine
    // Halfway between the light and the viewer; a normal close to it reflects the lamp towards the
    // eye.
    Vec3 half = Normalise(Light + Vec3{0, 0, 1});
    if (finish == Shiny && Dot(n, half) > 0.93f) s = 5;
    return Shade(m, std::clamp(s + shift, 0, 5));
}

void Puppet::Ellipsoid(Vec3 centre, Vec3 radii, Material m, Finish finish, int shadeShift) {
    float cx = ScreenX(centre), cy = ScreenY(centre), cd = Depth(centre);
    radii = radii * scale_;
    float rx = radii.x, rz = radii.z;
    // Half-height of the tilted silhouette: seen from above, the z radius adds to the y radius.
    float ry = std::sqrt(radii.y * radii.y * cosT_ * cosT_ + radii.z * radii.z * sinT_ * sinT_);
    for (int y = static_cast<int>(cy - ry - 1); y <= static_cast<int>(cy + ry + 1); ++y)
        for (int x = static_cast<int>(cx - rx - 1); x <= static_cast<int>(cx + rx + 1); ++x) {
            float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
            float q = 1 - dx * dx - dy * dy;
            if (q < 0) continue;
            float dz = std::sqrt(q);
            // Dividing by the radii again turns the point on the unit sphere into a surface
            // normal. dy changes sign because screen rows grow downwards.
            Vec3 n = Normalise({dx / rx, -dy / ry, dz / rz});
            Plot(x, y, cd + dz * rz, ShadeOf(n, m, finish, shadeShift), finish == Glowing);
        }
}

void Puppet::Capsule(Vec3 a, Vec3 b, float ra, float rb, Material m, Finish finish, int shadeShift) {
    Vec3 d = b - a;
    float len = std::sqrt(Dot(d, d));
    // About three spheres per unit of length, so 2 units give 6 steps and 7 spheres. At least one
    // step avoids dividing zero by zero when a and b coincide.
    int steps = std::max(1, static_cast<int>(len * 3));
    for (int i = 0; i <= steps; ++i) {
        float t = static_cast<float>(i) / steps;
        Sphere(a + d * t, ra + (rb - ra) * t, m, finish, shadeShift);
    }
}

void Puppet::Triangle(Vec3 a, Vec3 b, Vec3 c, Material m, int shadeShift) {
    float ax = ScreenX(a), ay = ScreenY(a), bx = ScreenX(b), by = ScreenY(b), qx = ScreenX(c), qy = ScreenY(c);
    float area = (bx - ax) * (qy - ay) - (qx - ax) * (by - ay);
    // A triangle seen edge-on covers nothing, and its area divides the weights below.
    if (std::fabs(area) < 1e-4f) return;
    // Face normal in camera space; both sides are lit alike.
    auto cam = [&](Vec3 p) { return Vec3{p.x, p.y * cosT_ - p.z * sinT_, Depth(p)}; };
    Vec3 n = Normalise(Cross(cam(b) - cam(a), cam(c) - cam(a)));
    if (n.z < 0) n = n * -1;
    uint8_t colour = ShadeOf(n, m, Matte, shadeShift);
    float da = Depth(a), db = Depth(b), dc = Depth(c);
    int x0 = static_cast<int>(std::floor(std::min({ax, bx, qx}))), x1 = static_cast<int>(std::ceil(std::max({ax, bx, qx})));
    int y0 = static_cast<int>(std::floor(std::min({ay, by, qy}))), y1 = static_cast<int>(std::ceil(std::max({ay, by, qy})));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            float px = x + 0.5f, py = y + 0.5f;
            // The area keeps its sign, so inside weights come out positive for either winding
            // order.
            float wb = ((px - ax) * (qy - ay) - (qx - ax) * (py - ay)) / area;
            float wc = ((bx - ax) * (py - ay) - (px - ax) * (by - ay)) / area;
            float wa = 1 - wb - wc;
            // The small tolerance lets neighbouring triangles overlap slightly instead of leaving
            // pinholes along a shared edge.
            if (wa < -0.02f || wb < -0.02f || wc < -0.02f) continue;
            Plot(x, y, wa * da + wb * db + wc * dc, colour, false);
        }
}

void Puppet::Shadow(Vec3 centre, float rx, float rz) {
    rx *= scale_;
    rz *= scale_;
    float cx = ScreenX(centre), cy = ScreenY(centre), ry = rz * sinT_;
    for (int y = static_cast<int>(cy - ry - 1); y <= static_cast<int>(cy + ry + 1); ++y)
        for (int x = static_cast<int>(cx - rx - 1); x <= static_cast<int>(cx + rx + 1); ++x) {
            float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
            if (dx * dx + dy * dy > 1 || x < 1 || y < 1 || x >= w_ - 1 || y >= h_ - 1) continue;
            Cell& c = cells_[static_cast<size_t>(y) * w_ + x];
            // Only empty cells are filled, so a shadow may be drawn before or after the body.
            if (c.colour) continue;
            c.colour = Shade(MatOutline, 1);
            // Above the empty cell's -1e9 but far below a body's depth, so a solid plotted later
            // still replaces it.
            c.depth = -1e8f;
            c.shadow = true;
        }
}

void Puppet::Decal(Vec3 p, uint8_t colour, int w, int h) {
    int x = static_cast<int>(std::floor(ScreenX(p))), y = static_cast<int>(std::floor(ScreenY(p)));
    float d = Depth(p);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            int px = x + i, py = y + j;
            if (px < 1 || py < 1 || px >= w_ - 1 || py >= h_ - 1) continue;
            Cell& c = cells_[static_cast<size_t>(py) * w_ + px];
            // The 1.2 of slack lets a mark placed slightly beneath the surface still show.
            if (!c.colour || c.shadow || c.depth > d + 1.2f) continue;   // hidden behind something nearer
            c.colour = colour;
            c.overlay = true;
        }
}

void Puppet::PaintOn(Vec3 p, uint8_t colour, Material m) {
    int x = static_cast<int>(std::floor(ScreenX(p))), y = static_cast<int>(std::floor(ScreenY(p)));
    if (x < 1 || y < 1 || x >= w_ - 1 || y >= h_ - 1) return;
    Cell& c = cells_[static_cast<size_t>(y) * w_ + x];
    // Colours start at 1, so taking 1 off before dividing recovers the material. Cells already
    // marked keep their first mark.
    if (!c.colour || c.shadow || c.overlay || (c.colour - 1) / ShadesPerMaterial != m) return;
    c.colour = colour;
    c.overlay = true;
}

void Puppet::Spark(float sx, float sy, uint8_t colour) {
    int x = static_cast<int>(std::floor(sx)), y = static_cast<int>(std::floor(sy));
    if (x < 1 || y < 1 || x >= w_ - 1 || y >= h_ - 1 || y > floor_) return;
    Cell& c = cells_[static_cast<size_t>(y) * w_ + x];
    c.colour = colour;
    c.depth = 1e9f;
    // Both flags together tell Resolve to put no outline around the spark.
    c.overlay = c.glow = true;
    c.shadow = false;
}

void Puppet::Resolve(Image& img, int x0, int y0) const {
    auto at = [&](int x, int y) -> const Cell* {
        if (x < 0 || y < 0 || x >= w_ || y >= h_) return nullptr;
        return &cells_[static_cast<size_t>(y) * w_ + x];
    };
    const int nx[4] = {1, -1, 0, 0}, ny[4] = {0, 0, 1, -1};
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
            // Cells are only read and results go to img, so a new line never breeds another beside
            // it.
            const Cell& c = *at(x, y);
            uint8_t out = c.colour;
            if (!c.colour) {
                // The outline: any empty pixel touching a body pixel.
                for (int k = 0; k < 4; ++k) {
                    const Cell* n = at(x + nx[k], y + ny[k]);
                    if (n && n->colour && !n->shadow && !(n->glow && n->overlay)) out = outline_;
                }
            } else if (!c.shadow && !c.overlay && !c.glow) {
                // A contour where a nearer part passes in front of this one.
                for (int k = 0; k < 4; ++k) {
                    const Cell* n = at(x + nx[k], y + ny[k]);
                    // The line falls on the farther part, in its own darkest shade. A cell at
                    // depth 5 gets one beside depth 8, since 8 exceeds 7.2, but not beside depth
                    // 7.
                    if (n && n->colour && !n->shadow && n->depth > c.depth + 2.2f) {
                        int m = (c.colour - 1) / ShadesPerMaterial;
                        out = Shade(static_cast<Material>(m), 0);
                    }
                }
            }
            if (out) img.Set(x0 + x, y0 + y, out);
        }
}

}  // namespace art
