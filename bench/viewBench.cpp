// Time of one display frame without its sleep (clear, camera update, draw, finish) in a 1280 x 720
// offscreen framebuffer: the sample ROM's car 0 in the all-parts view and an entry alone, its
// track 0, and a synthetic heavy car and track. Set-up times are printed too.
// Run under a display, e.g. LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a build/viewBench
#include <epoxy/gl.h>

#include <SDL.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include <spdlog/sinks/null_sink.h>

#include "../tests/view/carFixture.h"
#include "../tests/view/fakeInput.h"
#include "ksr/binary.h"
#include "ksr/car.h"
#include "ksr/track.h"
#include "sampleRom.h"
#include "view/camera.h"
#include "view/carRenderer.h"
#include "view/gl.h"
#include "view/trackRenderer.h"

namespace {

// Size of the offscreen framebuffer that every measurement draws into; 1280 / 720 equals the 16 /
// 9 passed to the camera in main.
constexpr int width = 1280, height = 720;

double seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The hidden 64 x 64 window exists only to own an OpenGL 3.3 core context. Drawing goes to a width
// x height framebuffer object with an RGBA8 colour renderbuffer and a 24-bit depth renderbuffer,
// left bound so every later draw lands there. Returns false when SDL, the window or the context
// fails, and main then prints SDL_GetError.
bool openContext() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    auto* window =
        SDL_CreateWindow("viewBench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window || !SDL_GL_CreateContext(window)) return false;
    GLuint framebuffer = 0, colour = 0, depth = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    glViewport(0, 0, width, height);
    // The blue of 0.4 is stored as 0.4 x 255 = 102 in the RGBA8 buffer, which is the value measure
    // counts as undrawn.
    glClearColor(0.1f, 0.2f, 0.4f, 1.0f);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    std::printf("OpenGL %s, %s\n", glGetString(GL_VERSION), glGetString(GL_RENDERER));
    return true;
}

// 26 body parts of 12 x 12 quads each around the origin, three low-detail bodies and a wheel.
viewtest::FixtureCar benchCar() {
    viewtest::FixtureCar car;
    // Both textures use the pattern (x / 8 + y / 4) % 16; every slot takes texture 0 except slot
    // 30, which takes texture 1.
    car.textures.assign(2, viewtest::texture([](int x, int y) { return (x / 8 + y / 4) % 16; }));
    car.slotTexture.assign(34, 0);
    car.slotTexture[30] = 1;
    car.entries.assign(30, {});
    for (int part = 0; part < 30; ++part) {
        // Parts lie on a grid of 6 columns and 5 rows, 220 and 200 units apart. Each part holds 12
        // x 12 quads of 16 x 14 units, so part 7 (column 1, row 1) starts at x -430, y -300 and
        // spans 192 x 168.
        int x0 = -650 + (part % 6) * 220, y0 = -500 + (part / 6) * 200;
        for (int i = 0; i < 12; ++i) {
            for (int j = 0; j < 12; ++j) {
                car.entries[part].push_back(car.quad(x0 + 16 * i, y0 + 14 * j, x0 + 16 * i + 16,
                                                     y0 + 14 * j + 14, 6 * i, 3 * j, 6 * i + 6,
                                                     3 * j + 3));
            }
        }
    }
    // 0x1111 * k repeats k in every hex digit, and | 1 sets the low bit: k = 3 gives 0x3333, and k
    // = 0 gives 0x0001.
    for (int p = 0; p < 8; ++p) {
        for (int k = 0; k < 16; ++k)
            car.setColour(p, k, static_cast<std::uint16_t>(0x1111 * k | 1));
    }
    return car;
}

// A track of 200 x 100 quads, 120000 vertices, a tenth of them translucent.
std::vector<ksr::TrackRenderer::Vertex> benchTrack() {
    std::vector<ksr::TrackRenderer::Vertex> out;
    for (int i = 0; i < 200; ++i) {
        for (int j = 0; j < 100; ++j) {
            // Each cell is a 40 x 40 square in the y = 0 plane, so the grid covers x -4000 to 4000
            // and z -2000 to 2000. Alpha 128 where (i + j) % 10 is zero makes one cell in ten
            // translucent.
            float x0 = -4000.0f + 40.0f * i, z0 = -2000.0f + 40.0f * j;
            glm::u8vec4 colour{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(j), 128,
                               (i + j) % 10 == 0 ? 128 : 255};
            // Each quad's corners become triangles 0-1-2 and 0-2-3, six vertices per quad, so 200
            // x 100 quads give 120000 vertices.
            glm::vec3 c[] = {
                {x0, 0, z0}, {x0, 0, z0 + 40}, {x0 + 40, 0, z0 + 40}, {x0 + 40, 0, z0}};
            for (int k : {0, 1, 2, 0, 2, 3})
                out.push_back({c[k], colour});
        }
    }
    return out;
}

// Draws 20 untimed warm-up frames, then times 300 frames on three clocks. glFinish in every frame
// makes the wall time include the GPU's work, and process CPU also counts threads other than the
// main one.
void measure(const char* name, Camera& camera, const std::function<void()>& draw) {
    viewtest::FakeInput input;
    auto frame = [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        camera.update(input, 1.0f / 60.0f);
        draw();
        glFinish();
    };
    for (int i = 0; i < 20; ++i)
        frame();
    constexpr int frames = 300;
    double wall = seconds(CLOCK_MONOTONIC), thread = seconds(CLOCK_THREAD_CPUTIME_ID),
           process = seconds(CLOCK_PROCESS_CPUTIME_ID);
    for (int i = 0; i < frames; ++i)
        frame();
    // Microseconds per frame since start, on the given clock.
    auto per = [&](double start, clockid_t clock) {
        return (seconds(clock) - start) / frames * 1e6;
    };
    // Reads back the last frame and counts pixels whose blue is not the clear colour's 102, so a
    // drawn pixel whose blue is exactly 102 counts as undrawn. The percentage divides by 921600
    // pixels.
    std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    int drawn = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        drawn += pixels[i + 2] != 102;
    std::printf(
        "%-24s %3d%% of the pixels drawn; wall %8.0f us  main-thread CPU %8.0f us  process CPU "
        "%8.0f us per frame\n",
        name, static_cast<int>(100.0 * drawn / (width * height)), per(wall, CLOCK_MONOTONIC),
        per(thread, CLOCK_THREAD_CPUTIME_ID), per(process, CLOCK_PROCESS_CPUTIME_ID));
}

ksr::Binary sampleRom() {
    return ksr::Binary(sample::image());
}

template <class F>
void timeSetUp(const char* name, F&& setUp) {
    // glFinish comes before the second reading, so uploads that setUp queued fall inside the
    // measured time.
    double start = seconds(CLOCK_MONOTONIC);
    setUp();
    glFinish();
    std::printf("%-24s set-up %8.0f us\n", name, (seconds(CLOCK_MONOTONIC) - start) * 1e6);
}

// Looking at the origin from the start position, as the first display does.
void startPose(Camera& camera) {
    camera.position = {1000.0f, 1000.0f, -1000.0f};
    camera.yaw = -0.78f;
    camera.pitch = -0.65f;
}

}  // namespace

int main() {
    if (!openContext()) {
        std::fprintf(stderr, "No OpenGL 3.3 core context: %s\n", SDL_GetError());
        return 1;
    }
    // The null sink drops every message, so renderer logging does not mix with the printed
    // figures.
    auto logger =
        std::make_shared<spdlog::logger>("bench", std::make_shared<spdlog::sinks::null_sink_mt>());
    platform::Gl gl(logger);
    Camera camera(0.7853982f, 16.0f / 9.0f, 100.0f, 50000.0f);
    auto rom = sampleRom();

    auto car = rom.getCar(0);
    timeSetUp("sample car 0", [&] { car.setupDrawing(gl); });
    // The static_cast takes car.renderer to hold a ksr::CarRenderer, which the setModel call below
    // relies on.
    auto& carRenderer = static_cast<ksr::CarRenderer&>(*car.renderer);
    startPose(camera);
    measure("sample car, all parts", camera, [&] { car.draw(camera, {}); });
    // From here on, car.draw shows entry 29 alone.
    carRenderer.setModel(29);
    measure("sample car, entry 29", camera, [&] { car.draw(camera, {}); });

    auto track = rom.getTrack(0, 0, [](const std::string&, ksr::ByteView) {});
    timeSetUp("sample track 0", [&] { track.setupDrawing(gl); });
    startPose(camera);
    measure("sample track 0", camera, [&] { track.draw(camera, {}); });

    auto fixture = benchCar();
    auto heavy = viewtest::makeCar(viewtest::buildBlocks(fixture), fixture.paintSet0);
    timeSetUp("heavy car", [&] { heavy.setupDrawing(gl); });
    // In front of the parts, which face +z.
    camera.position = {0.0f, 0.0f, 1500.0f};
    camera.yaw = 3.1415927f;
    camera.pitch = 0.0f;
    measure("heavy car, 26 x 144 quads", camera, [&] { heavy.draw(camera, {}); });

    // Built straight from the generated vertices, so no set-up time is printed for it.
    ksr::TrackRenderer heavyTrack(benchTrack(), *logger);
    // Above the track, looking down at it.
    camera.position = {0.0f, 3000.0f, -3000.0f};
    camera.yaw = 0.0f;
    camera.pitch = -0.7f;
    measure("heavy track, 120000 vx", camera, [&] { heavyTrack.draw(camera, {}); });
    return 0;
}
