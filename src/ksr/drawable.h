// What the viewer can show. The renderer factory is the seam that keeps OpenGL out of the
// game-data library: the view library implements it, cars and tracks only call it.
#pragma once

#include <memory>
#include <vector>

class Camera;

namespace ksr {

class Car;
class Track;
class Renderer;

// "The OpenGL object" as the car and track see it: it creates their renderers.
class RendererFactory {
public:
    virtual ~RendererFactory() = default;
    virtual std::unique_ptr<Renderer> makeCarRenderer(Car& car) = 0;
    virtual std::unique_ptr<Renderer> makeTrackRenderer(Track& track) = 0;
};

class Drawable {
public:
    virtual ~Drawable() = default;
    // Creates and keeps the object's renderer.
    virtual void setupDrawing(RendererFactory& factory) = 0;
    // Draws one frame; keys holds '1' to '4' pressed this frame, each at most once, in order.
    virtual void draw(Camera& camera, const std::vector<char>& keys) = 0;
};

}  // namespace ksr
