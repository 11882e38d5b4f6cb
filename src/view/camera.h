// The fly camera of the display window: the mouse turns it, W A S D move it, left Shift speeds
// it up. One camera lives for the whole run, so a new display starts where the last one ended.
#pragma once

#include <glm/glm.hpp>

#include "view/input.h"

class Camera {
public:
    static constexpr float shiftSpeedFactor = 5.0f;
    static constexpr int mouseDeadZone = 2;  // pixels of motion that count as none

    // Vertical field of view in radians, aspect ratio, near and far plane distances.
    Camera(float fovRadians, float aspect, float nearPlane, float farPlane);
    virtual ~Camera() = default;

    // projection x (view x model): what the shaders apply to a vertex.
    virtual glm::mat4 getMvpMatrix(const glm::mat4& model) const;
    // Once per displayed frame: turns by the last mouse motion, moves by the held keys over
    // the frame's seconds, and rebuilds the view matrix.
    virtual void update(platform::InputState& input, float seconds);

    glm::mat4 projection;
    glm::mat4 view{1.0f};
    glm::vec3 position{1000.0f, 1000.0f, -1000.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f};
    glm::vec3 right{0.0f};
    glm::vec3 up{0.0f};
    float moveSpeed = 700.0f;        // units per second
    float mouseSensitivity = 0.15f;  // radians per second per pixel
    float yaw = -0.78f;              // radians
    float pitch = -0.65f;            // radians
};
