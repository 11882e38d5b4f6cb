#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "ksr/bootChecksum.h"

namespace {

TEST(BootChecksum, MatchesThePublishedAnswerForACountingImage) {
    ksr::Bytes image(0x101000);
    for (std::size_t k = 0; k < 0x100000; ++k)
        image[0x1000 + k] = static_cast<std::uint8_t>(k);
    const auto crc = ksr::bootChecksum(image);
    EXPECT_EQ(crc.crc1, 0xFAC847DAu);
    EXPECT_EQ(crc.crc2, 0xB2DEA121u);
}

TEST(BootChecksum, RefusesAShortImage) {
    EXPECT_THROW(ksr::bootChecksum(ksr::Bytes(0x100FFF)), ksr::Error);
}

// The CIC-NUS-6102 checksum as published, one word at a time, kept apart from the program's so
// that the images below can be built against its running state.
struct Reference {
    std::uint32_t t1 = 0xF8CA4DDC, t2 = t1, t3 = t1, t4 = t1, t5 = t1, t6 = t1;

    void add(std::uint32_t d) {
        const std::uint64_t sum = std::uint64_t{t6} + d;
        if (sum > 0xFFFFFFFFu) t4 += 1;
        t6 = static_cast<std::uint32_t>(sum);
        t3 ^= d;
        const unsigned shift = d & 31;
        const std::uint32_t r = shift == 0 ? d : (d << shift) | (d >> (32 - shift));
        t5 += r;
        if (t2 > d) {
            t2 ^= r;
        } else {
            t2 ^= t6 ^ d;
        }
        t1 += t5 ^ d;
    }
    std::uint32_t crc1() const { return t6 ^ t4 ^ t3; }
    std::uint32_t crc2() const { return t5 ^ t2 ^ t1; }
};

constexpr std::size_t words = 0x100000 / 4;

void putWord(ksr::Bytes& image, std::size_t word, std::uint32_t d) {
    const std::size_t at = 0x1000 + 4 * word;
    image[at] = static_cast<std::uint8_t>(d >> 24);
    image[at + 1] = static_cast<std::uint8_t>(d >> 16);
    image[at + 2] = static_cast<std::uint8_t>(d >> 8);
    image[at + 3] = static_cast<std::uint8_t>(d);
}

// A word for each position, given the reference's state before it is added.
using WordAt = std::function<std::uint32_t(std::size_t word, const Reference& state)>;

struct ChecksumCase {
    std::string name;
    WordAt word;
};

void PrintTo(const ChecksumCase& row, std::ostream* out) {
    *out << row.name;
}

std::uint32_t noise(std::size_t word) {
    std::uint32_t x = static_cast<std::uint32_t>(word) * 2654435761u + 0x9E3779B9u;
    x ^= x >> 15;
    x *= 2246822519u;
    return x ^ (x >> 13);
}

class BootChecksumOf : public ::testing::TestWithParam<ChecksumCase> {};

TEST_P(BootChecksumOf, AgreesWithThePublishedAlgorithm) {
    // Bytes outside the checksummed range must not count.
    ksr::Bytes image(0x101000 + 64, 0xA5);
    Reference reference;
    for (std::size_t k = 0; k < words; ++k) {
        const std::uint32_t d = GetParam().word(k, reference);
        putWord(image, k, d);
        reference.add(d);
    }
    const auto crc = ksr::bootChecksum(image);
    EXPECT_EQ(crc.crc1, reference.crc1());
    EXPECT_EQ(crc.crc2, reference.crc2());
}

// Where a word equals t2 the two branches of the t2 step part; random data almost never meets it.
INSTANTIATE_TEST_SUITE_P(
    Images, BootChecksumOf,
    ::testing::Values(
        ChecksumCase{
            "TheFirstWordIsTheSeed",
            [](std::size_t k, const Reference&) { return k == 0 ? 0xF8CA4DDCu : noise(k); }},
        ChecksumCase{
            "EveryHundredthWordMeetsT2",
            [](std::size_t k, const Reference& r) { return k % 100 == 37 ? r.t2 : noise(k); }},
        ChecksumCase{"EveryWordMeetsT2", [](std::size_t, const Reference& r) { return r.t2; }},
        ChecksumCase{"AllOnesCarryEveryWord",
                     [](std::size_t, const Reference&) { return 0xFFFFFFFFu; }},
        ChecksumCase{"Noise", [](std::size_t k, const Reference&) { return noise(k); }}),
    [](const ::testing::TestParamInfo<ChecksumCase>& row) { return row.param.name; });

// The reference itself gives the published answer, so agreeing with it means something.
TEST(BootChecksum, TheReferenceGivesThePublishedAnswer) {
    Reference reference;
    for (std::size_t k = 0; k < words; ++k) {
        const auto b = static_cast<std::uint8_t>(4 * k);
        reference.add((std::uint32_t{b} << 24) |
                      (std::uint32_t{static_cast<std::uint8_t>(b + 1)} << 16) |
                      (std::uint32_t{static_cast<std::uint8_t>(b + 2)} << 8) |
                      static_cast<std::uint8_t>(b + 3));
    }
    EXPECT_EQ(reference.crc1(), 0xFAC847DAu);
    EXPECT_EQ(reference.crc2(), 0xB2DEA121u);
}

}  // namespace
