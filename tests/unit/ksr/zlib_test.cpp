// One compressor and one decompressor kept across many streams give, stream by stream, what a
// fresh one gives: the same bytes, the same failures, and a failure does not spoil the next one.
#include "ksr/zlib.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "support/romBuilder.h"

namespace {

using ksr::Bytes;

template <typename F>
std::string errorOf(F f) {
    try {
        f();
    } catch (const ksr::Error& e) {
        return e.what();
    }
    return "no error";
}

Bytes noise(std::size_t size, std::uint32_t seed) {
    Bytes data(size);
    for (auto& b : data) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    return data;
}

Bytes ramp(std::size_t size) {
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<std::uint8_t>((i / 40 + i % 9) % 16);
    return data;
}

// Inputs of every kind a command deflates: empty, tiny, chain pieces, incompressible, long runs.
std::vector<Bytes> inputs() {
    return {Bytes{}, Bytes{7},    ramp(16000), noise(16000, 1), Bytes(100000, 0),
            ramp(1), noise(3, 2), ramp(1559),  noise(40000, 3)};
}

TEST(Deflater, EachStreamOfAKeptCompressorIsWhatCompress2Gives) {
    for (const int level : {9, 6, 1}) {
        ksr::Deflater deflater(level);
        EXPECT_EQ(deflater.level(), level);
        const std::vector<Bytes> all = inputs();
        // Forwards, then backwards: no stream depends on the one before it.
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t k = 0; k < all.size(); ++k) {
                const Bytes& data = all[pass == 0 ? k : all.size() - 1 - k];
                EXPECT_EQ(deflater.deflate(data), fixture::zlibStream(data, level))
                    << "level " << level << " input of " << data.size() << " bytes";
            }
        }
    }
}

TEST(Inflater, AKeptDecompressorReadsEveryStreamAndGetsOverFailures) {
    const Bytes long_ = noise(70000, 4), short_ = ramp(1520);
    Bytes corrupt = fixture::zlibStream(ramp(5000), 9);
    corrupt[corrupt.size() / 2] ^= 0xFF;
    Bytes cut = fixture::zlibStream(long_, 6);
    cut.resize(cut.size() / 2);
    Bytes trailing = fixture::zlibStream(short_, 9);
    trailing.insert(trailing.end(), {1, 2, 3});
    struct Case {
        std::string name;
        Bytes stream;
        Bytes inflated;       // when it inflates
        std::string message;  // when it fails
    };
    const std::vector<Case> cases = {
        {"a long stream", fixture::zlibStream(long_, 9), long_, ""},
        {"corrupt data", corrupt, {}, "data error"},
        {"a short stream after a failure", fixture::zlibStream(short_, 6), short_, ""},
        {"a stream cut short", cut, {}, "buffer error"},
        {"trailing bytes after the stream", trailing, short_, ""},
        {"no zlib header", Bytes(300, 0x5A), {}, "data error"},
        {"an empty stream", fixture::zlibStream({}, 9), {}, ""},
        {"nothing at all", {}, {}, "buffer error"},
        {"the long stream again", fixture::zlibStream(long_, 9), long_, ""},
    };
    ksr::Inflater inflater;
    for (const Case& c : cases) {
        // A fresh decompressor says the same.
        EXPECT_EQ(errorOf([&] { ksr::inflateStream(c.stream); }),
                  c.message.empty() ? "no error" : c.message)
            << c.name;
        if (c.message.empty()) {
            EXPECT_EQ(inflater.inflate(c.stream), c.inflated) << c.name;
        } else {
            EXPECT_EQ(errorOf([&] { inflater.inflate(c.stream); }), c.message) << c.name;
        }
    }
}

}  // namespace
