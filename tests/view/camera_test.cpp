/*
 * Checks Camera's perspective matrix, its starting state, and how update turns yaw and pitch into
 * direction, right and up vectors, builds the view from the position and moves the position for
 * held keys. Each test builds a fresh camera; FakeInput holds the mouse motion and the held keys
 * that update reads, and a first update with no input sets the vectors before they are measured.
 */
#include "view/camera.h"

#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include <numbers>

#include "fakeInput.h"

namespace {

using viewtest::FakeInput;

// A field of view of 45 degrees in radians, a 16:9 aspect, a near plane at 100 and a far plane at
// 50000; the expected numbers below follow from these.
Camera startupCamera() {
    return Camera(45.0f * std::numbers::pi_v<float> / 180.0f, 16.0f / 9.0f, 100.0f, 50000.0f);
}

void expectVec(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(Camera, ProjectionIsThePerspectiveOfItsArguments) {
    auto camera = startupCamera();
    const auto& p = camera.projection;  // p[column][row]
    // Worked numbers: 1 / tan(22.5°) = 2.414214, which divided by 16/9 gives 1.357995; -(50000 +
    // 100) / 49900 = -1.004008 and -2 * 50000 * 100 / 49900 = -200.4008.
    EXPECT_NEAR(p[0][0], 1.357995f, 1e-5f);
    EXPECT_NEAR(p[1][1], 2.414214f, 1e-5f);
    EXPECT_NEAR(p[2][2], -1.004008f, 1e-5f);
    EXPECT_NEAR(p[3][2], -200.4008f, 1e-3f);
    EXPECT_EQ(p[2][3], -1.0f);
    EXPECT_EQ(p[3][3], 0.0f);
    EXPECT_EQ(p[0][1], 0.0f);
    EXPECT_EQ(p[2][0], 0.0f);
}

TEST(Camera, StartsAtItsStartPositionWithIdentityView) {
    auto camera = startupCamera();
    expectVec(camera.position, {1000, 1000, -1000});
    expectVec(camera.direction, {0, 0, 1});
    EXPECT_EQ(camera.view, glm::mat4(1.0f));
    // With an identity view and model, the MVP reduces to the projection.
    EXPECT_EQ(camera.getMvpMatrix(glm::mat4(1.0f)), camera.projection);
}

TEST(Camera, FirstUpdateLooksAtTheOrigin) {
    auto camera = startupCamera();
    FakeInput input;
    camera.update(input, 1.0f / 60.0f);
    // These match the starting yaw -0.78 and pitch -0.65: direction is (cos pitch · sin yaw, sin
    // pitch, cos pitch · cos yaw), e.g. cos(-0.65) · sin(-0.78) ≈ -0.5599; right is (sin(yaw -
    // π/2), 0, cos(yaw - π/2)); up is right × direction.
    expectVec(camera.direction, {-0.559869f, -0.605186f, 0.565947f});
    expectVec(camera.right, {-0.710914f, 0.0f, -0.703279f});
    expectVec(camera.up, {-0.425615f, 0.796084f, 0.430235f});
    expectVec(camera.position, {1000, 1000, -1000});
    // The view takes the eye to the origin and the view direction to -z.
    auto eye = camera.view * glm::vec4(camera.position, 1.0f);
    // The looser tolerance allows for float rounding at coordinates near 1000.
    expectVec(glm::vec3(eye), {0, 0, 0}, 1e-2f);
    expectVec(glm::vec3(camera.view * glm::vec4(camera.direction, 0.0f)), {0, 0, -1}, 1e-4f);
}

TEST(Camera, YawAndPitchZeroLookAlongZ) {
    auto camera = startupCamera();
    camera.yaw = 0.0f;
    camera.pitch = 0.0f;
    FakeInput input;
    camera.update(input, 0.0f);
    expectVec(camera.direction, {0, 0, 1});
    expectVec(camera.right, {-1, 0, 0});
    expectVec(camera.up, {0, 1, 0});
    expectVec(glm::vec3(camera.view * glm::vec4(camera.position, 1.0f)), {0, 0, 0}, 1e-3f);
    expectVec(glm::vec3(camera.view * glm::vec4(0, 0, 1, 0)), {0, 0, -1});
}

TEST(Camera, MouseMotionWithinTheDeadZoneDoesNotTurn) {
    auto camera = startupCamera();
    FakeInput input;
    input.motion = {2, -2};
    camera.update(input, 1.0f / 60.0f);
    // Exact comparison holds because motion of 2 in each axis leaves both angles untouched.
    EXPECT_EQ(camera.yaw, -0.78f);
    EXPECT_EQ(camera.pitch, -0.65f);
}

TEST(Camera, LastMouseMotionKeepsTurningEveryFrame) {
    auto camera = startupCamera();
    FakeInput input;
    input.motion = {3, 0};
    for (int frame = 1; frame <= 3; ++frame) {
        camera.update(input, 1.0f / 60.0f);
        // Motion (3, 0) lowers yaw by 0.0075 on each of three updates with the same input, while
        // pitch stays exact.
        EXPECT_NEAR(camera.yaw, -0.78f - 0.0075f * static_cast<float>(frame), 1e-6f);
        EXPECT_EQ(camera.pitch, -0.65f);
    }
}

TEST(Camera, MouseRightTurnsRightAndMouseDownTurnsDown) {
    auto camera = startupCamera();
    FakeInput input;
    camera.update(input, 1.0f / 60.0f);
    auto before = camera.direction;
    auto rightBefore = camera.right;
    input.motion = {40, 40};
    camera.update(input, 1.0f / 60.0f);
    // A positive dot product with the right vector from before the turn means the view turned
    // right.
    EXPECT_GT(glm::dot(camera.direction - before, rightBefore), 0.0f);
    EXPECT_LT(camera.direction.y, before.y);
}

struct MoveCase {
    const char* name;
    std::set<std::int32_t> held;
    float distance;  // along the view direction after one second
    float sideways;  // along the right vector after one second
};

class CameraMoves : public testing::TestWithParam<MoveCase> {};

TEST_P(CameraMoves, OneSecondOfHeldKeys) {
    const auto& c = GetParam();
    auto camera = startupCamera();
    FakeInput input;
    // A zero time step sets the vectors without moving, so start is the position before any key
    // acts.
    camera.update(input, 0.0f);  // sets the vectors
    auto start = camera.position;
    input.held = c.held;
    for (int frame = 0; frame < 60; ++frame)
        camera.update(input, 1.0f / 60.0f);
    auto moved = camera.position - start;
    // Sixty steps of 1/60 s make one second: W covers 700 units and Shift makes it 3500; opposite
    // keys cancel, and Shift alone does not move.
    EXPECT_NEAR(glm::dot(moved, camera.direction), c.distance, 0.05f);
    EXPECT_NEAR(glm::dot(moved, camera.right), c.sideways, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CameraMoves,
    testing::Values(MoveCase{"W", {SDLK_w}, 700.0f, 0.0f},
                    MoveCase{"WithShift", {SDLK_w, SDLK_LSHIFT}, 3500.0f, 0.0f},
                    MoveCase{"S", {SDLK_s}, -700.0f, 0.0f}, MoveCase{"D", {SDLK_d}, 0.0f, 700.0f},
                    MoveCase{"A", {SDLK_a}, 0.0f, -700.0f},
                    MoveCase{"WAndSCancel", {SDLK_w, SDLK_s}, 0.0f, 0.0f},
                    MoveCase{"DAndACancel", {SDLK_d, SDLK_a}, 0.0f, 0.0f},
                    MoveCase{"ShiftAlone", {SDLK_LSHIFT}, 0.0f, 0.0f}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Camera, PitchPastAQuarterTurnLooksBackwardsUpsideDown) {
    auto camera = startupCamera();
    camera.yaw = 0.0f;
    camera.pitch = 2.0f;
    FakeInput input;
    camera.update(input, 0.0f);
    // Pitch 2 exceeds π/2, so cos(pitch) is negative and flips the z of direction and the y of up.
    EXPECT_LT(camera.direction.z, 0.0f);
    EXPECT_LT(camera.up.y, 0.0f);
}

}  // namespace
