// Shared pieces of the end-to-end tests: a sandboxed program, a small ROM and the fixed texts.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/romBuilder.h"
#include "support/rowName.h"
#include "support/runProgram.h"

namespace e2e {

// The tests that kill or signal the program at one of its calls need strace.
inline bool straceAvailable() {
    return std::system("command -v strace >/dev/null") == 0;
}

inline const std::string banner = "Kestrune Carvok for N64\n--------------------------------\n\n";
inline const std::string prompt = "\nWaiting for input: ";
inline const std::string askLines =
    "Drag and drop a Kestrune ROM on the exe to load it.\n"
    "Otherwise you can enter the path to a ROM and press Enter now:\n";
inline const std::string loadedNtsc =
    "ROM byte order: Big Endian\nLoaded ROM: KESTRUNE E2E        \nVersion detected as NTSC\n";
inline const std::string helpText =
    "\nAvailable commands:\n"
    "\tlc\t--list-cars\t\tList car names and indices\n"
    "\tlt\t--list-tracks\t\tList track names and indices\n"
    "\tdc\t--display-car\t\tDisplay car {index}\n"
    "\tdt\t--display-track\t\tDisplay track {index} {variation}\n"
    "\te\t--extract\t\tExtract and inflate zlib data from ROM {offset}\n"
    "\tecb\t--extract-car-binary\t\tExtract car {index} binary data\n"
    "\teco\t--extract-car-obj\t\tExtract car {index} converted to Wavefront Obj format\n"
    "\tico\t--import-car-obj\t\tImport car from Wavefront Obj file\n"
    "\tetb\t--extract-track\t\tExtract track {index} {variation} binary data\n"
    "\th\t--help\t\tDisplay all available commands\n"
    "\tv\t--version\t\tVersion information\n"
    "\n";

// Inflated contents of the blocks in the test ROM.
fixture::Bytes block(std::size_t size, std::uint8_t seed);

// Three cars and four tracks, each with chains, and a chain of block(5000, 9) at 0x1000.
fixture::RomBuilder testRomBuilder(fixture::Region region = fixture::Region::NTSC);
inline fixture::Bytes testRom() {
    return testRomBuilder().build();
}

class ProgramTest : public testing::Test {
protected:
    void SetUp() override {
        if (!displayAvailable()) GTEST_SKIP() << "the program's window needs a display";
    }
    // Starts the program on the test ROM with the given console lines.
    Result runLines(const std::string& input) {
        return sandbox.run({sandbox.writeRom(testRom())}, input);
    }
    // The whole standard output of a run on the test ROM whose commands printed `printed`.
    std::string session(const std::string& printed) { return banner + loadedNtsc + printed; }

    Sandbox sandbox;
};

// An error report as the prompt prints it, with "N" for the line number of the check.
inline std::string report(const std::string& message, const std::string& file,
                          const std::string& usage) {
    return message + "\n" + file + " N\n\n" + usage + "\n";
}

// Output with the line number of every error report's "file line" line replaced by "N", so
// tests do not break when a source file gains a line.
std::string maskLineNumbers(const std::string& out);

using fixture::RowName;

}  // namespace e2e
