/*
 * Holds a track's primary block and decoded sections, and hands drawing to a renderer made by the
 * factory. Each section's constructor does its decoding, so its failures leave the add call. draw
 * fails through check unless setupDrawing ran first.
 */
#include "ksr/track.h"

namespace ksr {

Track::Track(Bytes primary) : primaryData(std::move(primary)) {}

Track::Track(Track&&) noexcept = default;
Track& Track::operator=(Track&&) noexcept = default;
Track::~Track() = default;

void Track::addCollisionSection(Bytes data, std::int32_t headerOffset) {
    collisionSections.emplace_back(std::move(data), headerOffset);
}

void Track::addMeshSection(ByteView data, std::int32_t headerOffset) {
    meshSections.emplace_back(data, headerOffset);
}

void Track::setupDrawing(RendererFactory& factory) {
    renderer = factory.makeTrackRenderer(*this);
}

void Track::draw(Camera& camera, const std::vector<char>& keys) {
    check(renderer != nullptr, "Track drawn before it was set up for drawing");
    renderer->draw(camera, keys);
}

}  // namespace ksr
