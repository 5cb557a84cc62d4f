// The cost of one scene tick against the floor every frame pays anyway: one
// plain copy of a screen-size frame. Ratios, not absolute times, are what to read.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "driver/scene_driver.h"
#include "platform/headless/control.h"
#include "platform/headless/present.h"
#include "platform/portable/shrink.h"

namespace {

struct Screen { int32_t width, height; };
const Screen Screens[] = {{1024, 768}, {1920, 1080}, {3840, 2160}};

Scene scene;
Canvas canvas;

void BuildBenchScene(const Screen& s, int32_t monsters, int32_t viewW = 0, int32_t viewH = 0) {
    using namespace plat::headless;
    TearDownScene(canvas);
    Reset();
    SetScreenSize(s.width, s.height);
    SetTickCount(20240);
    plat::Window w = CreateTestWindow(viewW ? viewW : s.width, viewH ? viewH : s.height);
    if (SetUpScene(scene, canvas, w, monsters) != SetupFailure::None) std::abort();
    for (int i = 0; i < 600; ++i) TickScene(scene, canvas);   // past the entries
}

void FrameCopy(benchmark::State& state) {
    const Screen& s = Screens[state.range(0)];
    size_t bytes = static_cast<size_t>(s.width) * s.height * 4;
    auto* from = static_cast<uint32_t*>(std::aligned_alloc(64, bytes));
    auto* to = static_cast<uint32_t*>(std::aligned_alloc(64, bytes));
    std::memset(from, 0, bytes);
    std::memset(to, 1, bytes);
    for (auto _ : state) {
        for (int32_t y = 0; y < s.height; ++y)   // row by row, as a present does
            std::memcpy(to + static_cast<size_t>(y) * s.width, from + static_cast<size_t>(y) * s.width, s.width * 4u);
        benchmark::ClobberMemory();
    }
    std::free(from);
    std::free(to);
    state.SetLabel(std::to_string(s.width) + "x" + std::to_string(s.height));
}

// One tick as the saver runs it: the display is sent what changed.
void WholeTick(benchmark::State& state) {
    const Screen& s = Screens[state.range(0)];
    BuildBenchScene(s, static_cast<int32_t>(state.range(1)));
    for (auto _ : state) TickScene(scene, canvas);
    state.SetLabel(std::to_string(s.width) + "x" + std::to_string(s.height) + " monsters " + std::to_string(state.range(1)));
}

// The same tick on a display that is sent the whole frame every time.
void WholeTickFullPresent(benchmark::State& state) {
    const Screen& s = Screens[state.range(0)];
    BuildBenchScene(s, static_cast<int32_t>(state.range(1)));
    plat::headless::SetFullPresents(true);
    for (auto _ : state) TickScene(scene, canvas);
    plat::headless::SetFullPresents(false);
    state.SetLabel(std::to_string(s.width) + "x" + std::to_string(s.height) + " monsters " + std::to_string(state.range(1)));
}

// The same tick in a preview: the 1920x1080 playfield shrunk into the
// window, each window pixel averaging the screen pixels that fall on it.
void PreviewTick(benchmark::State& state) {
    const Screen Views[] = {{152, 112}, {400, 300}};
    const Screen& v = Views[state.range(0)];
    BuildBenchScene(Screens[1], static_cast<int32_t>(state.range(1)), v.width, v.height);
    for (auto _ : state) TickScene(scene, canvas);
    state.SetLabel("1920x1080 in " + std::to_string(v.width) + "x" + std::to_string(v.height) + " monsters " +
                   std::to_string(state.range(1)));
}

// The preview's shrink alone: a whole 1920x1080 frame, black with
// sprite-sized patches of colour, averaged into the window. It reads every
// screen pixel once, as the frame copy does, so the ratio is the shrink's
// cost per pixel against a plain copy's.
void PreviewShrink(benchmark::State& state) {
    const Screen Views[] = {{152, 112}, {400, 300}};
    const Screen& v = Views[state.range(0)];
    const Screen& s = Screens[1];
    size_t count = static_cast<size_t>(s.width) * s.height;
    auto* from = static_cast<uint32_t*>(std::aligned_alloc(64, count * 4));
    auto* to = static_cast<uint32_t*>(std::aligned_alloc(64, static_cast<size_t>(v.width) * v.height * 4));
    std::memset(from, 0, count * 4);
    for (int32_t i = 0; i < 40; ++i)
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 48; ++x)
                from[static_cast<size_t>((i * 97) % (s.height - 64) + y) * s.width + (i * 211) % (s.width - 48) + x] =
                    0x102030u * static_cast<uint32_t>(i + x + y);
    plat::portable::Surface src{from, s.width, s.height, s.width}, dst{to, v.width, v.height, v.width};
    for (auto _ : state) {
        plat::portable::ScaleSurface(src, plat::Rect{0, 0, s.width, s.height}, dst, plat::Rect{0, 0, v.width, v.height},
                                     nullptr);
        benchmark::ClobberMemory();
    }
    std::free(from);
    std::free(to);
    state.SetLabel("1920x1080 in " + std::to_string(v.width) + "x" + std::to_string(v.height));
}

void BehaviourPass(benchmark::State& state) {
    const Screen& s = Screens[state.range(0)];
    BuildBenchScene(s, static_cast<int32_t>(state.range(1)));
    for (auto _ : state) TickAllLayers(scene);
    state.SetLabel(std::to_string(s.width) + "x" + std::to_string(s.height) + " monsters " + std::to_string(state.range(1)));
}

BENCHMARK(FrameCopy)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(WholeTick)->ArgsProduct({{0, 1, 2}, {2, 6}})->Unit(benchmark::kMicrosecond);
BENCHMARK(WholeTickFullPresent)->ArgsProduct({{0, 1, 2}, {2, 6}})->Unit(benchmark::kMicrosecond);
BENCHMARK(PreviewTick)->ArgsProduct({{0, 1}, {2, 6}})->Unit(benchmark::kMicrosecond);
BENCHMARK(PreviewShrink)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BehaviourPass)->ArgsProduct({{1}, {2, 6}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
