/*
 * Turns and moves the fly camera. The constructor fixes a right-handed perspective projection with
 * OpenGL's -1 to 1 depth range. update, once per frame, turns yaw and pitch by mouse motion,
 * rebuilds the direction, right and up axes, moves the position by held keys and rebuilds the view
 * matrix that getMvpMatrix combines.
 */
#include "view/camera.h"

#include <SDL_keycode.h>

#include <cmath>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/constants.hpp>

namespace {

// Motion inside the dead zone counts as none, so a resting mouse's jitter does not turn.
float outsideDeadZone(int motion) {
    // With the dead zone of 2, motions from -2 to 2 give 0, while a motion of 3 stays 3.
    return (motion >= -Camera::mouseDeadZone && motion <= Camera::mouseDeadZone)
               ? 0.0f
               : static_cast<float>(motion);
}

}  // namespace

Camera::Camera(float fovRadians, float aspect, float nearPlane, float farPlane)
    : projection(glm::perspectiveRH_NO(fovRadians, aspect, nearPlane, farPlane)) {}

glm::mat4 Camera::getMvpMatrix(const glm::mat4& model) const {
    return projection * (view * model);
}

void Camera::update(platform::InputState& input, float seconds) {
    auto motion = input.mouseMotion();
    float dx = outsideDeadZone(motion.x);
    float dy = outsideDeadZone(motion.y);
    // Positive motion lowers yaw or pitch: 10 pixels over a 1/60 s frame turn 0.15 x 1/60 x 10 =
    // 0.025 radians.
    yaw += mouseSensitivity * seconds * -dx;
    pitch += mouseSensitivity * seconds * -dy;

    direction = {std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw)};
    const float quarterTurn = glm::half_pi<float>();
    // right has y 0, a quarter turn from yaw, so A and D move level at any pitch.
    right = {std::sin(yaw - quarterTurn), 0.0f, std::cos(yaw - quarterTurn)};
    up = glm::cross(right, direction);

    float factor = input.keyHeld(SDLK_LSHIFT) ? shiftSpeedFactor : 1.0f;
    glm::vec3 forward = direction * seconds * moveSpeed * factor;
    glm::vec3 sideways = right * seconds * moveSpeed * factor;
    if (input.keyHeld(SDLK_w)) position += forward;
    if (input.keyHeld(SDLK_s)) position -= forward;
    if (input.keyHeld(SDLK_d)) position += sideways;
    if (input.keyHeld(SDLK_a)) position -= sideways;

    view = glm::lookAtRH(position, position + direction, up);
}
