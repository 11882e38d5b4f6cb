// What the camera and the display frame read of the keyboard and the mouse.
#pragma once

#include <cstdint>

#include <glm/glm.hpp>

namespace platform {

class InputState {
public:
    virtual ~InputState() = default;
    // Whether the key (an SDL keycode) is down now.
    virtual bool keyHeld(std::int32_t keycode) const = 0;
    // Reads and clears the key's pressed flag, so that each press counts once.
    virtual bool takeKey(std::int32_t keycode) = 0;
    // Relative motion of the most recent mouse-motion event; kept until the next one.
    virtual glm::ivec2 mouseMotion() const = 0;
};

}  // namespace platform
