// A tiny depth-buffered renderer for drawing figures out of spheres,
// ellipsoids, capsules and flat triangles, seen from the front and a little
// above, lit from the top left. Each frame is drawn into its own small canvas
// and then flattened to palette shades with a dark outline, which gives the
// figures their volume without hand-placing every pixel.
#pragma once

#include <cmath>
#include <vector>

#include "tools/artgen/art.h"

namespace art {

struct Vec3 {
    float x, y, z;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline Vec3 Normalise(Vec3 a) {
    float l = std::sqrt(Dot(a, a));
    return l > 0 ? a * (1 / l) : a;
}

// How a surface takes light.
enum Finish { Matte, Shiny, Glowing };

// A figure's own frame: where it faces. right/forward span the ground, y is up.
struct Facing {
    Vec3 right, forward;
    explicit Facing(int dir);   // Direction code, 0 South .. 7 SouthEast
    // Local (right, up, forward) to world.
    Vec3 operator()(float r, float u, float f) const { return right * r + Vec3{0, u, 0} + forward * f; }
};

class Puppet {
public:
    // originX, originY: the frame pixel under the figure's ground point.
    Puppet(int width, int height, float originX, float originY);

    void Ellipsoid(Vec3 centre, Vec3 radii, Material m, Finish finish = Matte, int shadeShift = 0);
    void Sphere(Vec3 centre, float r, Material m, Finish finish = Matte, int shadeShift = 0) {
        Ellipsoid(centre, {r, r, r}, m, finish, shadeShift);
    }
    void Capsule(Vec3 a, Vec3 b, float ra, float rb, Material m, Finish finish = Matte, int shadeShift = 0);
    void Triangle(Vec3 a, Vec3 b, Vec3 c, Material m, int shadeShift = 0);
    // A flat shadow on the ground, drawn under everything.
    void Shadow(Vec3 centre, float rx, float rz);
    // A mark painted on whatever surface is nearest at p, if p is not hidden.
    void Decal(Vec3 p, uint8_t colour, int w = 1, int h = 1);
    // A mark painted at p's place on screen only where material m shows
    // there, whatever its depth (strands drawn over a mass of hair).
    void PaintOn(Vec3 p, uint8_t colour, Material m);
    // A pixel of light that floats in front of everything (sparks, glints).
    void Spark(float sx, float sy, uint8_t colour);

    // Flattens the drawing into img at (x0, y0): shades, inner contour lines
    // and the outer outline, all inside the frame rectangle.
    void Resolve(Image& img, int x0, int y0) const;

    // Screen position of a world point.
    float ScreenX(Vec3 p) const { return ox_ + p.x * scale_; }
    float ScreenY(Vec3 p) const { return oy_ - (p.y * cosT_ - p.z * sinT_) * scale_; }
    // Draws everything that follows larger (the icon's close-up).
    void SetScale(float s) { scale_ = s; }
    // No part of the figure is drawn below this row: feet rest on the ground
    // instead of dipping under it as the tilted view would show.
    void SetFloor(int row) { floor_ = row; }
    // The colour of the outer outline; a struck monster flashes with a pale one.
    void SetOutline(uint8_t colour) { outline_ = colour; }

private:
    struct Cell {
        float depth = -1e9f;
        uint8_t colour = 0;
        bool shadow = false, overlay = false, glow = false;
    };
    float Depth(Vec3 p) const { return (p.y * sinT_ + p.z * cosT_) * scale_; }
    void Plot(int x, int y, float depth, uint8_t colour, bool glow);
    uint8_t ShadeOf(Vec3 n, Material m, Finish finish, int shift) const;

    int w_, h_;
    float ox_, oy_, cosT_, sinT_, scale_ = 1;
    int floor_ = 1 << 20;
    uint8_t outline_ = Shade(MatOutline, 0);
    std::vector<Cell> cells_;
};

}  // namespace art
