// dc and dt through the program in a real window: what they print, what the window shows,
// Escape back to the prompt, and closing the window.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>

#include "e2e/liveProgram.h"
#include "e2e/programTest.h"

namespace e2e {
namespace {

const std::string title = "Kestrune Carvok";
const std::string loadedSample =
    "ROM byte order: Big Endian\nLoaded ROM: KESTRUNE SAMPLE     \nVersion detected as NTSC\n";
const std::string carHelp =
    "Press Escape to return to command window\n"
    "W A S D and mouse to move camera.\n1 & 2 to cycle through visible parts.\n"
    "3 & 4 to change current palette.\np to switch wireframe mode.\n";
const Rgb clearColour = {26, 51, 102};

bool near(const Rgb& a, const Rgb& b, int tolerance) {
    for (int i = 0; i < 3; ++i) {
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    }
    return true;
}

// The 128 colours of a car's paint set 0, read from the ROM file's car table.
std::vector<Rgb> paintSetColours(const fixture::Bytes& rom, int car) {
    auto entry = fixture::tablesOf(fixture::Region::NTSC).carTable + 128 * car;
    auto start = fixture::getU32(rom, entry + 0x24);
    std::vector<Rgb> colours;
    for (std::uint32_t at = start; at < start + 256; at += 2) {
        int value = (rom.at(at) << 8) | rom.at(at + 1);
        auto channel = [](int five) { return five * 255 / 31; };
        colours.push_back(
            {channel(value >> 11), channel((value >> 6) & 31), channel((value >> 1) & 31)});
    }
    return colours;
}

// Share of pixels that differ between two grabs of the same window.
double changedShare(const std::vector<Rgb>& a, const std::vector<Rgb>& b) {
    if (a.size() != b.size() || a.empty()) return 1.0;
    int changed = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        changed += near(a[i], b[i], 8) ? 0 : 1;
    return static_cast<double>(changed) / static_cast<double>(a.size());
}

class DisplayTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        if (IsSkipped()) return;
        if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "needs xdotool";
        rom = sandbox.dir / "sample.z64";
        const std::string command =
            std::string("'") + MAKE_SAMPLE_ROM + "' '" + rom.string() + "' >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        program = std::make_unique<LiveProgram>(
            sandbox.program, std::vector<std::string>{rom.string()}, sandbox.dir);
        ASSERT_TRUE(program->waitForOutput(prompt)) << program->output();
        window = std::make_unique<XWindow>(title, program->pid());
    }

    // Share of the window's pixels within tolerance of any of the colours, in a frame the program
    // drew.
    double shareOf(const std::vector<Rgb>& colours, int tolerance) {
        const auto pixels = grab();
        if (drawnShare(pixels) == 0) return 0;
        int matching = 0;
        for (const auto& pixel : pixels) {
            if (near(pixel, clearColour, 4)) continue;
            for (const auto& colour : colours) {
                if (near(pixel, colour, tolerance)) {
                    ++matching;
                    break;
                }
            }
        }
        return static_cast<double>(matching) / static_cast<double>(pixels.size());
    }
    // Share of a grab's pixels that the program drew over its clear colour; 0 for a window not
    // drawn since it was shown, which X shows black until the program's first frame reaches it.
    static double drawnShare(const std::vector<Rgb>& pixels) {
        std::size_t drawn = 0, black = 0;
        for (const auto& pixel : pixels) {
            drawn += near(pixel, clearColour, 4) ? 0 : 1;
            black += pixel == Rgb{0, 0, 0} ? 1 : 0;
        }
        if (pixels.empty() || black * 10 > pixels.size() * 9) return 0;
        return static_cast<double>(drawn) / static_cast<double>(pixels.size());
    }
    std::vector<Rgb> grab() {
        int width = 0, height = 0;
        return window->grab(width, height);
    }

    // Waits until the window shows a frame of the program's with more than `share` of its pixels
    // drawn.
    bool waitUntilDrawn(double share) {
        return waitFor([&] { return drawnShare(grab()) > share; }, 120s);
    }
    // The window's pixels once the grabs of a drawn frame have agreed for a second: the camera
    // has come to rest. Two grabs in a row are not enough: on a busy machine a frame can take
    // longer than the time between two grabs, so the frame that shows where a key's last press
    // left the camera may still be coming. Nothing when it does not rest within the time: the
    // test fails with what it saw.
    std::optional<std::vector<Rgb>> restingFrame() {
        using Clock = std::chrono::steady_clock;
        std::vector<Rgb> previous = grab(), current;
        auto still = Clock::now();
        double lastChange = 1;
        const bool rested = waitFor(
            [&] {
                current = grab();
                lastChange = changedShare(previous, current);
                previous = current;
                if (drawnShare(current) == 0 || lastChange >= 0.001) still = Clock::now();
                return Clock::now() - still >= 1s;
            },
            120s);
        if (rested) return current;
        ADD_FAILURE() << "the window did not come to rest: the last two grabs differ in "
                      << lastChange * 100 << " % of their pixels, " << drawnShare(current) * 100
                      << " % of the last drawn over the clear colour";
        return std::nullopt;
    }

    std::filesystem::path rom;
    std::unique_ptr<LiveProgram> program;
    std::unique_ptr<XWindow> window;
};

TEST_F(DisplayTest, CarIsShownInItsColoursUntilEscape) {
    EXPECT_TRUE(window->waitUntilShown(false));
    program->sendLine("dc 0");
    ASSERT_TRUE(program->waitForOutput("\nDisplaying car #0\n" + carHelp)) << program->output();
    ASSERT_TRUE(window->waitUntilShown(true));
    const auto colours = paintSetColours(readBytes(rom), 0);
    EXPECT_TRUE(waitFor([&] { return shareOf(colours, 10) > 0.05; }, 120s));

    EXPECT_TRUE(holdKeyUntil("4", [&] {
        return program->waitForOutput("Model:FFFFFFFF palette:00\n", 1, 0ms);
    })) << program->output();
    ASSERT_TRUE(holdKeyUntil("Escape", [&] { return program->waitForOutput(prompt, 2, 0ms); }))
        << program->output();
    EXPECT_TRUE(window->waitUntilShown(false));

    program->sendLine("dc 1");
    ASSERT_TRUE(program->waitForOutput("\nDisplaying car #1\n")) << program->output();
    ASSERT_TRUE(window->waitUntilShown(true));
    ASSERT_TRUE(holdKeyUntil("Escape", [&] { return program->waitForOutput(prompt, 3, 0ms); }))
        << program->output();
    program->closeInput();
    EXPECT_EQ(program->waitForExit(), 0);
    // The prompt ends each console line it reads with a line feed of its own.
    EXPECT_EQ(program->output(), banner + loadedSample + prompt + "\n\nDisplaying car #0\n" +
                                     carHelp + "Model:FFFFFFFF palette:00\n" + prompt +
                                     "\n\nDisplaying car #1\n" + carHelp + prompt);
}

TEST_F(DisplayTest, TrackIsShownUntilEscape) {
    program->sendLine("dt 0 0");
    ASSERT_TRUE(program->waitForOutput(
        "\nDisplaying track #0 variation 0\nPress Escape to return to command window\n"))
        << program->output();
    ASSERT_TRUE(window->waitUntilShown(true));
    EXPECT_TRUE(waitUntilDrawn(0.2));
    ASSERT_TRUE(holdKeyUntil("Escape", [&] { return program->waitForOutput(prompt, 2, 0ms); }))
        << program->output();
    EXPECT_TRUE(window->waitUntilShown(false));
    program->closeInput();
    EXPECT_EQ(program->waitForExit(), 0);
}

// The next display starts from where the camera was left: after a move, Escape and the same car
// again, the window shows what it showed before Escape, not the first view.
TEST_F(DisplayTest, TheCameraKeepsItsPlaceBetweenDisplays) {
    program->sendLine("dc 0");
    ASSERT_TRUE(program->waitForOutput("\nDisplaying car #0\n" + carHelp)) << program->output();
    ASSERT_TRUE(window->waitUntilShown(true));
    ASSERT_TRUE(waitUntilDrawn(0.01));
    const auto first = restingFrame();
    ASSERT_TRUE(first);
    ASSERT_TRUE(holdKeyUntil("s", [&] { return changedShare(*first, grab()) > 0.02; }))
        << "moving back does not change the view";
    const auto moved = restingFrame();
    ASSERT_TRUE(moved);
    ASSERT_TRUE(holdKeyUntil("Escape", [&] { return program->waitForOutput(prompt, 2, 0ms); }))
        << program->output();
    ASSERT_TRUE(window->waitUntilShown(false));

    program->sendLine("dc 0");
    ASSERT_TRUE(program->waitForOutput("\nDisplaying car #0\n", 2)) << program->output();
    ASSERT_TRUE(window->waitUntilShown(true));
    ASSERT_TRUE(waitUntilDrawn(0.01));
    const auto again = restingFrame();
    ASSERT_TRUE(again);
    EXPECT_LT(changedShare(*moved, *again), 0.005)
        << "drawn over the clear colour: first " << drawnShare(*first) << ", moved "
        << drawnShare(*moved) << ", again " << drawnShare(*again)
        << "; again differs from first in " << changedShare(*first, *again);
    EXPECT_GT(changedShare(*first, *again), 0.02);
    ASSERT_TRUE(holdKeyUntil("Escape", [&] { return program->waitForOutput(prompt, 3, 0ms); }));
    program->closeInput();
    EXPECT_EQ(program->waitForExit(), 0);
}

TEST_F(DisplayTest, ClosingTheWindowEndsTheProgramWithStatusZero) {
    program->sendLine("dc 2");
    ASSERT_TRUE(program->waitForOutput("\nDisplaying car #2\n")) << program->output();
    ASSERT_TRUE(window->waitUntilShown(true));
    window->requestClose();
    EXPECT_EQ(program->waitForExit(), 0);
}

// Ctrl-C in the console while a car is shown ends the program as it does at the prompt.
TEST_F(DisplayTest, CtrlCWhileACarIsShownEndsTheProgramWithStatus130) {
    program->sendLine("dc 2");
    ASSERT_TRUE(program->waitForOutput("\nDisplaying car #2\n")) << program->output();
    ASSERT_TRUE(window->waitUntilShown(true));
    ::kill(program->pid(), SIGINT);
    EXPECT_EQ(program->waitForExit(), 130);
}

TEST_F(ProgramTest, DisplayCommandsWithTheWrongArgumentCountReportIt) {
    const auto result = runLines("dc\ndc 1 2\ndt 1\n");
    EXPECT_EQ(result.status, 1);
    const std::string file = "src/shell/displayCommands.cpp";
    EXPECT_EQ(maskLineNumbers(result.out),
              session(prompt + "\n" + report("Wrong arg number", file, "dc {index}") + prompt +
                      "\n" + report("Wrong arg number", file, "dc {index}") + prompt + "\n" +
                      report("Wrong arg number", file, "dt {index} {variation}") + prompt));
}

}  // namespace
}  // namespace e2e
