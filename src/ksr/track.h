// One built track variation: its primary block with its collision and mesh sections.
#pragma once

#include <memory>
#include <vector>

#include "base/bytes.h"
#include "ksr/drawable.h"
#include "ksr/renderer.h"
#include "ksr/trackCollisionSection.h"
#include "ksr/trackMeshSection.h"

namespace ksr {

class Track : public Drawable {
public:
    // Keeps the primary block; both section lists start empty.
    explicit Track(Bytes primaryData);
    Track(Track&&) noexcept;
    Track& operator=(Track&&) noexcept;
    ~Track() override;

    // Decode one section block (its header at headerOffset) and append it.
    void addCollisionSection(Bytes data, std::int32_t headerOffset);
    void addMeshSection(ByteView data, std::int32_t headerOffset);

    // Creates the track's renderer; draw hands each frame to it (an error before setupDrawing).
    void setupDrawing(RendererFactory& factory) override;
    void draw(Camera& camera, const std::vector<char>& keys) override;

    Bytes primaryData;
    std::vector<TrackCollisionSection> collisionSections;
    std::vector<TrackMeshSection> meshSections;
    std::unique_ptr<Renderer> renderer;
};

}  // namespace ksr
