/*
 * Reads and writes the fuzzer's record format. parse splits the bytes into the flags byte and the
 * records, and write lays an Input out the same way, so write's output parses back to the same
 * records when each record is shorter than 65536 bytes.
 */
#include "romInput.h"

#include <algorithm>

namespace fuzzrom {

Input parse(const std::uint8_t* data, std::size_t size) {
    Input input;
    if (size == 0) return input;
    input.flags = data[0];
    std::size_t at = 1;
    // One or two trailing bytes cannot hold a record header and are dropped. A length past the end
    // takes what is left: length 0x0100 with 10 bytes remaining gives a 10-byte record.
    while (at + 3 <= size) {
        const std::uint8_t kind = data[at];
        const std::size_t length = (std::size_t{data[at + 1]} << 8) | data[at + 2];
        at += 3;
        const std::size_t taken = std::min(length, size - at);
        input.records.push_back({kind, fixture::Bytes(data + at, data + at + taken)});
        at += taken;
    }
    return input;
}

fixture::Bytes write(const Input& input) {
    fixture::Bytes out{input.flags};
    for (const auto& record : input.records) {
        out.push_back(record.kind);
        // The length is cut to 16 bits, which is why the round trip needs records under 65536
        // bytes.
        fixture::appendU16(out, static_cast<std::uint16_t>(record.bytes.size()));
        out.insert(out.end(), record.bytes.begin(), record.bytes.end());
    }
    return out;
}

}  // namespace fuzzrom
