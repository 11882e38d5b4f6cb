/*
 * Tests for `ksr::Binary::extractCar` and `extractTrack`, which inflate chains from a built ROM
 * into files under a prefix. Each file is named after its item index and source address. `carAt`
 * lays out a car with chosen chains and non-zlib palette sets. The `Extraction` fixture loads the
 * image with stdout silenced. `run` then returns everything printed, with any `ksr::Error` message
 * added, so each test compares both the output and the files left behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "ksr/binary.h"
#include "support/romBuilder.h"

namespace {

namespace fs = std::filesystem;
using fixture::Bytes;

Bytes blockOf(std::size_t size, std::uint8_t seed) {
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<std::uint8_t>(seed + i * 7 % 13);
    return data;
}

Bytes fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename());
    // Sorted so that comparisons do not depend on directory order.
    std::sort(names.begin(), names.end());
    return names;
}

class Extraction : public testing::Test {
protected:
    void SetUp() override {
        // The name joins googletest's random seed and the test name, so separate tests never share
        // a directory.
        dir =
            fs::temp_directory_path() /
            ("carvok_extract_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "out");
        prefix = (dir / "out").string() + "/";
    }
    void TearDown() override { fs::remove_all(dir); }

    void load(const Bytes& image) {
        // Whatever the `Binary` constructor prints is captured and discarded, so `run` sees only
        // extraction output.
        testing::internal::CaptureStdout();
        binary = std::make_unique<ksr::Binary>(ksr::Bytes(image));
        testing::internal::GetCapturedStdout();
    }

    // Runs an extraction and returns what it printed; an error is returned as its message.
    template <typename F>
    std::string run(F&& extraction) {
        testing::internal::CaptureStdout();
        try {
            extraction();
        } catch (const ksr::Error& e) {
            // Output printed before the failure is kept ahead of the "error: " line, so a test can
            // check how far the extraction got.
            return testing::internal::GetCapturedStdout() + "error: " + e.what();
        }
        return testing::internal::GetCapturedStdout();
    }

    fs::path dir;
    std::string prefix;
    std::unique_ptr<ksr::Binary> binary;
};

// A car whose two chains sit where given and whose palette sets are raw 256-byte blocks.
fixture::RomBuilder carAt(int index, std::uint32_t modelAt, const Bytes& model,
                          const Bytes& textures) {
    fixture::RomBuilder builder;
    const auto entry = builder.carEntry(index);
    fixture::putU32(builder.image, entry, builder.placeName("Car"));
    const Bytes modelChain = fixture::chain(model);
    // The model may be placed past the builder's current image, so the image grows to hold it.
    if (builder.image.size() < modelAt + modelChain.size()) {
        builder.image.resize(modelAt + modelChain.size());
    }
    std::copy(modelChain.begin(), modelChain.end(), builder.image.begin() + modelAt);
    fixture::putU32(builder.image, entry + 0x14, modelAt);
    fixture::putU32(builder.image, entry + 0x1C, builder.place(fixture::chain(textures)));
    for (int s = 0; s < 3; ++s) {
        // The palette sets are raw 0x11 bytes, not zlib streams. Extraction only reports them as
        // "not zlib".
        fixture::putU32(builder.image, entry + 0x24 + 8 * s, builder.place(Bytes(256, 0x11)));
    }
    return builder;
}

TEST_F(Extraction, CarWritesItsTwoChainsAndReportsUncompressedPaletteSets) {
    const Bytes model = blockOf(20000, 1), textures = blockOf(3000, 2);
    auto builder = carAt(5, 0xFE0000, model, textures);
    load(builder.build());
    const auto entry = builder.carEntry(5);
    const auto texturesAt = fixture::getU32(builder.image, entry + 0x1C);
    std::string expected;
    // One "not zlib" line is expected per palette set, in set order, with each line showing that
    // set's address.
    for (int s = 0; s < 3; ++s) {
        expected +=
            fmt::format("{:x} not zlib\n", fixture::getU32(builder.image, entry + 0x24 + 8 * s));
    }
    expected += "Car 5 data extracted to " + prefix + "\n";

    EXPECT_EQ(run([&] { binary->extractCar(5, prefix); }), expected);
    const std::string texturesFile = fmt::format("Car_05_{:08x}", texturesAt);
    // The textures sit below 0xFE0000, so after sorting, their file name comes before the model's.
    ASSERT_LT(texturesAt, 0xFE0000u);
    EXPECT_EQ(filesIn(dir / "out"), (std::vector<std::string>{texturesFile, "Car_05_00fe0000"}));
    EXPECT_EQ(fileBytes(dir / "out" / "Car_05_00fe0000"), model);
    EXPECT_EQ(fileBytes(dir / "out" / texturesFile), textures);

    // Again: the same files, replaced.
    std::ofstream(dir / "out" / "Car_05_00fe0000", std::ios::binary) << "stale";
    EXPECT_EQ(run([&] { binary->extractCar(5, prefix); }), expected);
    EXPECT_EQ(fileBytes(dir / "out" / "Car_05_00fe0000"), model);
}

TEST_F(Extraction, TopByteOfAStartWordIsIgnoredAndTwoDigitIndicesShow) {
    const Bytes model = blockOf(100, 3);
    auto builder = carAt(12, 0xC8000, model, blockOf(50, 4));
    // Setting the top byte to 0x80 changes neither the address read nor the file name 000c8000.
    fixture::putU32(builder.image, builder.carEntry(12) + 0x14, 0x800C8000);
    load(builder.build());
    run([&] { binary->extractCar(12, prefix); });
    EXPECT_EQ(fileBytes(dir / "out" / "Car_12_000c8000"), model);
    for (const auto& name : filesIn(dir / "out"))
        EXPECT_EQ(name.substr(0, 7), "Car_12_");
}

TEST_F(Extraction, NotZlibLineUsesPlainLowerCaseHex) {
    auto builder = carAt(0, 0xC8000, blockOf(10, 5), blockOf(10, 6));
    fixture::putU32(builder.image, builder.carEntry(0) + 0x24, 0x81C30);
    load(builder.build());
    const std::string printed = run([&] { binary->extractCar(0, prefix); });
    // The address is printed without 0x, padding or capitals.
    EXPECT_TRUE(printed.starts_with("81c30 not zlib\n"));
}

TEST_F(Extraction, FailingChainStopsBeforeTheClosingLineAndKeepsEarlierFiles) {
    auto builder = carAt(1, 0xC8000, blockOf(100, 7), blockOf(100, 8));
    const auto texturesAt = fixture::getU32(builder.image, builder.carEntry(1) + 0x1C);
    // Flipping two bytes inside the textures stream makes inflation fail with "data error".
    // Nothing follows the error: no palette lines and no closing line. Only the model file,
    // written first, stays.
    builder.image[texturesAt + 20] ^= 0xFF;
    builder.image[texturesAt + 21] ^= 0xFF;
    load(builder.build());
    const std::string printed = run([&] { binary->extractCar(1, prefix); });
    EXPECT_EQ(printed, "error: data error");
    EXPECT_EQ(filesIn(dir / "out"), std::vector<std::string>{"Car_01_000c8000"});
}

TEST_F(Extraction, CarIndexOutsideTheTableFailsBeforeAnythingHappens) {
    load(carAt(0, 0xC8000, blockOf(10, 1), blockOf(10, 2)).build());
    // The index is checked against 0 to 34 before any file is written.
    EXPECT_EQ(run([&] { binary->extractCar(35, prefix); }),
              "error: Car index 35 is outside 0 to 34");
    EXPECT_EQ(run([&] { binary->extractCar(-1, prefix); }),
              "error: Car index -1 is outside 0 to 34");
    EXPECT_TRUE(filesIn(dir / "out").empty());
}

TEST_F(Extraction, BlockStartPastTheImageFailsClearly) {
    auto builder = carAt(2, 0xC8000, blockOf(10, 1), blockOf(10, 2));
    fixture::putU32(builder.image, builder.carEntry(2) + 0x1C, 0x00FFFFF0);
    load(builder.build());
    // The textures start at 0xfffff0, past the 1114112-byte image. The model file written before
    // that check remains.
    EXPECT_EQ(run([&] { binary->extractCar(2, prefix); }),
              "error: Car 2 block at 0xfffff0 lies past the image's end (1114112 bytes)");
    EXPECT_EQ(filesIn(dir / "out"), std::vector<std::string>{"Car_02_000c8000"});
}

TEST_F(Extraction, TrackWritesItsPrimaryBlock) {
    fixture::RomBuilder builder(fixture::Region::PAL);
    const Bytes primary = blockOf(5000, 9);
    for (const char* name : {"A", "B", "C"})
        builder.addTrack({name, fixture::chain(blockOf(10, 1))});
    const auto chain = fixture::chain(primary);
    // The primary chain is copied straight over the built image at 0x91550 for track 2. The
    // entry's word at +0x14 then points to it.
    std::copy(chain.begin(), chain.end(), builder.image.begin() + 0x91550);
    fixture::putU32(builder.image, builder.trackEntry(2) + 0x14, 0x91550);
    load(builder.build());
    EXPECT_EQ(run([&] { binary->extractTrack(2, prefix); }),
              "Track 2 data extracted to " + prefix + "\n");
    EXPECT_EQ(filesIn(dir / "out"), std::vector<std::string>{"Track_02_00091550"});
    EXPECT_EQ(fileBytes(dir / "out" / "Track_02_00091550"), primary);
}

TEST_F(Extraction, TrackIndexOutsideTheListFailsBeforeAnythingHappens) {
    fixture::RomBuilder builder;
    builder.addTrack({"Only", fixture::chain(blockOf(10, 1))});
    load(builder.build());
    EXPECT_EQ(run([&] { binary->extractTrack(1, prefix); }),
              "error: Track index 1 is outside 0 to 0");
    EXPECT_EQ(run([&] { binary->extractTrack(-3, prefix); }),
              "error: Track index -3 is outside 0 to 0");
    EXPECT_TRUE(filesIn(dir / "out").empty());
    // With no tracks the range message cannot name an upper bound, so an empty list has its own
    // wording.
    load(fixture::RomBuilder().build());
    EXPECT_EQ(run([&] { binary->extractTrack(0, prefix); }),
              "error: Track index 0 is outside the track list, which is empty");
}

TEST_F(Extraction, UnwritableDirectoryFailsWithAFileError) {
    load(carAt(0, 0xC8000, blockOf(10, 1), blockOf(10, 2)).build());
    const std::string printed =
        run([&] { binary->extractCar(0, (dir / "missing").string() + "/"); });
    EXPECT_TRUE(printed.starts_with("error: Cannot open file for writing ")) << printed;
}

}  // namespace
