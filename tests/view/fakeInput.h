// Keyboard and mouse as the camera and the display frame read them, set directly by a test.
#pragma once

#include <set>

#include "view/input.h"

namespace viewtest {

class FakeInput : public platform::InputState {
public:
    bool keyHeld(std::int32_t keycode) const override { return held.count(keycode) != 0; }
    bool takeKey(std::int32_t keycode) override { return pressed.erase(keycode) != 0; }
    glm::ivec2 mouseMotion() const override { return motion; }

    std::set<std::int32_t> held;
    std::set<std::int32_t> pressed;
    glm::ivec2 motion{0, 0};
};

}  // namespace viewtest
