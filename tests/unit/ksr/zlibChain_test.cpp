/*
 * Tests the chunked zlib chain: ksr::compressChunked writes it, and ksr::Binary::zlibChain reads
 * it back from a ROM image. The tests expect a chain to hold a word with the chain's total length
 * and a word with the inflated length. After them comes a run of records: a length word, a zlib
 * stream, and one zero pad byte when the stream's length is odd. `records` walks that layout on
 * its own, so it checks the writer against the format rather than against the reader. `imageWith`
 * places a chain in a built image for the reader tests.
 */
#include <gtest/gtest.h>

#include <numeric>

#include <zlib.h>

#include "ksr/binary.h"
#include "ksr/zlibChain.h"
#include "support/errorOf.h"
#include "support/romBuilder.h"

namespace {

using ksr::Bytes;

// A linear congruential sequence reduced modulo 7, so every byte is in 0..6. The same size always
// gives the same bytes, which lets the car-table test compare against a second call.
Bytes pattern(std::size_t size) {
    Bytes data(size);
    std::uint32_t x = 12345;
    for (auto& b : data) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>((x >> 16) % 7);  // compressible but not trivial
    }
    return data;
}

Bytes chainOf(const Bytes& data) {
    ksr::Deflater deflater(ksr::chainLevel);
    return ksr::compressChunked(data, deflater);
}

// An image holding the given bytes at a returned even offset.
struct ChainImage {
    std::unique_ptr<ksr::Binary> binary;
    std::int32_t offset;
};

// Anything printed while the Binary is constructed is captured and thrown away, keeping test
// output quiet.
ChainImage imageWith(const fixture::Bytes& chain) {
    fixture::RomBuilder builder;
    const auto offset = static_cast<std::int32_t>(builder.place(chain));
    testing::internal::CaptureStdout();
    auto binary = std::make_unique<ksr::Binary>(ksr::Bytes(builder.build()));
    testing::internal::GetCapturedStdout();
    return {std::move(binary), offset};
}

// One record of a chain: its length word, the stream bytes, and what they inflate to.
struct Record {
    std::uint32_t streamBytes;
    Bytes stream;
    Bytes inflated;
};

// Walks a written chain by its format, independently of the reader.
std::vector<Record> records(const Bytes& chain) {
    std::vector<Record> result;
    // Skips the two header words. The loop stops at the value of the first word, and the check
    // after the loop demands that this value equals the chain's size, padding included.
    std::size_t p = 8;
    while (p < fixture::getU32(chain, 0)) {
        const std::uint32_t n = fixture::getU32(chain, p);
        p += 4;
        Bytes stream(chain.begin() + static_cast<std::ptrdiff_t>(p),
                     chain.begin() + static_cast<std::ptrdiff_t>(p + n));
        // 20000 bytes is enough room, because each piece inflates to at most 16000 bytes.
        fixture::Bytes out(20000);
        uLongf size = out.size();
        EXPECT_EQ(uncompress(out.data(), &size, stream.data(), n), Z_OK);
        out.resize(size);
        if (n % 2 != 0) {
            EXPECT_EQ(chain.at(p + n), 0) << "pad byte";
        }
        // Advances past the stream and its pad. For example, n = 13 moves p by 14 and n = 12 moves
        // it by 12.
        p += n + n % 2;
        result.push_back({n, stream, out});
    }
    EXPECT_EQ(p, chain.size());
    return result;
}

TEST(ChainWriter, CutsIntoPiecesOf16000Bytes) {
    struct Case {
        std::size_t size;
        std::vector<std::size_t> pieces;
    };
    // Each size maps to the inflated lengths its pieces must have. For example, 16001 bytes give
    // one full piece of 16000 and a second piece of 1.
    const Case cases[] = {{1, {1}}, {16000, {16000}}, {16001, {16000, 1}}, {32000, {16000, 16000}}};
    for (const auto& c : cases) {
        const Bytes data = pattern(c.size);
        const Bytes chain = chainOf(data);
        EXPECT_EQ(fixture::getU32(chain, 0), chain.size());
        EXPECT_EQ(fixture::getU32(chain, 4), c.size);
        // Offset 12 is the first byte of the first stream, after the two header words and the
        // record's length word. 0x78 is the usual first byte of a zlib header.
        EXPECT_EQ(chain[12], 0x78);
        const auto found = records(chain);
        ASSERT_EQ(found.size(), c.pieces.size()) << c.size;
        Bytes joined;
        for (std::size_t k = 0; k < found.size(); ++k) {
            EXPECT_EQ(found[k].inflated.size(), c.pieces[k]);
            // Each piece is deflated alone at level 9, byte for byte as zlib does it.
            EXPECT_EQ(found[k].stream, fixture::zlibStream(found[k].inflated, 9))
                << c.size << " piece " << k;
            joined.insert(joined.end(), found[k].inflated.begin(), found[k].inflated.end());
        }
        EXPECT_EQ(joined, data);
    }
}

TEST(ChainWriter, PadsAStreamOfOddLengthWithOneZeroByte) {
    // Find an input whose level-9 stream has an odd length; the pad must follow it and count.
    for (std::size_t size = 1; size < 64; ++size) {
        const Bytes data = pattern(size);
        const Bytes chain = chainOf(data);
        const std::uint32_t n = fixture::getU32(chain, 8);
        if (n % 2 == 0) continue;
        // 12 counts the two header words and the length word; the extra 1 is the pad.
        EXPECT_EQ(chain.size(), 12 + n + 1);
        EXPECT_EQ(chain.back(), 0);
        EXPECT_EQ(fixture::getU32(chain, 0), 12 + n + 1);
        return;
    }
    FAIL() << "no input gave a stream of odd length";
}

TEST(ChainReader, ReadsWhatTheWriterWrote) {
    const Bytes data = pattern(40000);
    auto image = imageWith(chainOf(data));
    EXPECT_EQ(image.binary->zlibChain(image.offset), data);
}

TEST(ChainReader, JoinsThreeStreamsInOrderAndHonoursOddPadding) {
    const fixture::Bytes a = pattern(100), b(333, 0x5A), c = pattern(7);
    std::vector<fixture::Bytes> streams = {fixture::zlibStream(a), fixture::zlibStream(b),
                                           fixture::zlibStream(c)};
    auto image = imageWith(fixture::chainOfStreams(streams, 440));
    Bytes expected(a.begin(), a.end());
    expected.insert(expected.end(), b.begin(), b.end());
    expected.insert(expected.end(), c.begin(), c.end());
    EXPECT_EQ(image.binary->zlibChain(image.offset), expected);
}

TEST(ChainReader, IgnoresTheInflatedLengthWord) {
    auto chain = fixture::chain(pattern(500));
    // Overwrites the inflated-length word with 3; the reader still returns all 500 bytes.
    fixture::putU32(chain, 4, 3);
    auto image = imageWith(chain);
    EXPECT_EQ(image.binary->zlibChain(image.offset).size(), 500u);
}

TEST(ChainReader, OddOffsetFailsWithTheAlignmentMessage) {
    auto image = imageWith(fixture::chain(pattern(10)));
    // All three offsets are odd, including the negative one and the one past a page-sized
    // boundary, so each must fail the alignment check first.
    for (std::int32_t offset : {3, -1, 4097}) {
        try {
            image.binary->zlibChain(offset);
            FAIL() << offset;
        } catch (const ksr::Error& e) {
            EXPECT_EQ(std::string(e.what()), "Zlibs are aligned to the nearest halfword, " +
                                                 std::to_string(offset) + " is not");
            EXPECT_STREQ(e.file(), "src/ksr/zlibChain.cpp");
        }
    }
}

TEST(ChainReader, EvenOffsetOfTheCarTablePassesTheAlignmentCheck) {
    fixture::RomBuilder builder;
    const auto chain = fixture::chain(pattern(300));
    std::copy(chain.begin(), chain.end(), builder.image.begin() + 0x81C30);
    testing::internal::CaptureStdout();
    ksr::Binary binary{ksr::Bytes(builder.build())};
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(binary.zlibChain(0x81C30), pattern(300));
}

std::string chainError(const fixture::Bytes& chain) {
    auto image = imageWith(chain);
    return fixture::errorOf([&] { image.binary->zlibChain(image.offset); });
}

TEST(ChainReader, DamagedStreamRaisesZlibsError) {
    const auto good = fixture::chain(pattern(2000));
    auto badHeader = good;
    // 0x77 makes the zlib header check fail, which zlib reports as a data error.
    badHeader[12] = 0x77;
    auto corrupt = good;
    for (std::size_t i = 20; i < 40; ++i)
        corrupt[i] ^= 0xFF;
    // The stream's length word claims fewer bytes than the stream holds.
    auto truncated = good;
    // The length word now cuts the stream to 20 bytes, so inflation runs out of input before the
    // stream ends.
    fixture::putU32(truncated, 8, 20);
    EXPECT_EQ(chainError(badHeader), "data error");
    EXPECT_EQ(chainError(corrupt), "data error");
    EXPECT_EQ(chainError(truncated), "buffer error");
}

TEST(ChainReader, WordsPointingPastTheImageFailClearly) {
    auto chain = fixture::chain(pattern(100));
    // The length word is far larger than the image, so the read must be caught by a bounds check.
    fixture::putU32(chain, 8, 0x7FFFFFF0);
    EXPECT_NE(chainError(chain).find("runs past the image's end"), std::string::npos);
    fixture::RomBuilder builder;
    testing::internal::CaptureStdout();
    ksr::Binary binary{ksr::Bytes(builder.build())};
    testing::internal::GetCapturedStdout();
    // Six bytes before the end is too short for a chain. -2 is even, so it gets past the alignment
    // check and must still fail.
    EXPECT_THROW(binary.zlibChain(static_cast<std::int32_t>(binary.rom.size()) - 6), ksr::Error);
    EXPECT_THROW(binary.zlibChain(-2), ksr::Error);
}

}  // namespace
