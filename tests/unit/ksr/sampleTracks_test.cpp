// The sample ROM's tracks must build in every variation and look like tracks in the viewer.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "ksr/binary.h"
#include "ksr/track.h"
#include "sampleRom.h"

namespace {

TEST(SampleTracks, EveryVariationBuildsAndLooksLikeATrack) {
    fixture::RomBuilder builder(fixture::Region::NTSC, 0x400000);
    const auto tracks = sample::tracks();
    ASSERT_GE(tracks.size(), 3u);
    for (const auto& track : tracks)
        builder.addTrack(track);
    ksr::Binary rom(builder.build());
    ASSERT_EQ(rom.trackNames().size(), tracks.size());

    for (int index = 0; index < static_cast<int>(tracks.size()); ++index) {
        std::vector<std::size_t> sectionCounts;
        for (int variation = 0;; ++variation) {
            std::optional<ksr::Track> built;
            try {
                built.emplace(
                    rom.getTrack(index, variation, [](const std::string&, ksr::ByteView) {}));
            } catch (const ksr::Error& e) {
                const std::string v = std::to_string(variation);
                EXPECT_EQ(e.what(), "Error: Requested track variation (" + v +
                                        ") is greater than number available: " + v);
                break;
            }
            sectionCounts.push_back(built->meshSections.size());
            bool translucent = false, negativeOffPlacement = false;
            float extent = 0;
            for (const auto& section : built->meshSections) {
                for (const auto& model : section.models) {
                    for (const auto& c : model.colours)
                        translucent |= c[3] < 255;
                    for (auto w : {model.positionX, model.positionY, model.positionZ}) {
                        negativeOffPlacement |= w < 0 && w % 2048 != 0;
                    }
                    for (const auto& v : model.vertices) {
                        extent = std::max({extent, std::abs(float(v.x) + model.positionX / 2048),
                                           std::abs(float(v.y) + model.positionY / 2048)});
                    }
                }
            }
            EXPECT_TRUE(negativeOffPlacement) << index << " " << variation;
            EXPECT_GT(extent, 2000) << index;
            EXPECT_LT(extent, 6000) << index;
            EXPECT_TRUE(translucent || variation == 1) << index << " " << variation;
            EXPECT_FALSE(built->collisionSections.empty());
        }
        ASSERT_GE(sectionCounts.size(), 2u) << index;
        EXPECT_NE(sectionCounts[0], sectionCounts[1]) << index;
    }
}

}  // namespace
