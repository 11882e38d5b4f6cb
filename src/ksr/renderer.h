/*
 * Abstract drawing interface: draw receives a camera and the key states.
 */
#pragma once

#include <vector>

class Camera;

namespace ksr {

class Renderer {
public:
    virtual ~Renderer() = default;
    virtual void draw(Camera& camera, const std::vector<char>& keys) = 0;
};

}  // namespace ksr
