// Damaged input through the real program: each row gives the input, what the program prints, how
// the run ends and every file left in the sandbox afterwards. No row may crash, hang (the harness
// stops a run after 60 s with status 124) or leave a half-written file.
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>

#include <fmt/format.h>

#include "e2e/programTest.h"
#include "support/carBlocks.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;

// Every path in the sandbox but the program itself, sorted; directories end with "/", symbolic
// links show their target.
std::vector<std::string> sandboxFiles(const Sandbox& sandbox) {
    std::vector<std::string> names;
    for (auto it = fs::recursive_directory_iterator(sandbox.dir);
         it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().lexically_relative(sandbox.dir).string();
        if (name == "carvok") continue;
        if (it->is_symlink()) {
            names.push_back(name + " -> " + fs::read_symlink(it->path()).string());
        } else {
            names.push_back(it->is_directory() ? name + "/" : name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Output with the sandbox's path shown as <dir> and line numbers of reports as N.
std::string normalised(std::string out, const Sandbox& sandbox) {
    const std::string dir = sandbox.dir.string();
    for (std::size_t at; (at = out.find(dir)) != std::string::npos;)
        out.replace(at, dir.size(), "<dir>");
    return maskLineNumbers(out);
}

Bytes withImage(const std::function<void(fixture::RomBuilder&)>& damage) {
    fixture::RomBuilder builder = testRomBuilder();
    damage(builder);
    return builder.build();
}

// The test ROM with the chain at 0x1000 replaced by the given bytes.
Bytes withChainAt0x1000(const Bytes& chain) {
    return withImage([&](fixture::RomBuilder& b) {
        std::fill(b.image.begin() + 0x1000, b.image.begin() + 0x2000, 0);
        std::copy(chain.begin(), chain.end(), b.image.begin() + 0x1000);
    });
}

Bytes chainWithTotal(std::uint32_t total) {
    Bytes chain = fixture::chain(block(5000, 9));
    fixture::putU32(chain, 0, total);
    return chain;
}

// A game-style car as car 3 whose first model descriptor names a vertex array past the block.
Bytes withCarOffsetsOutsideItsBlock() {
    const fixture::GameCar car = fixture::typicalGameCar();
    fixture::GameBlocks blocks = fixture::gameBlocks(car);
    const std::uint32_t descriptor = blocks.descriptorOffsets.at(car.modelTable.at(0));
    fixture::putU32(blocks.model, descriptor, static_cast<std::uint32_t>(blocks.model.size() + 64));
    fixture::RomCar broken = fixture::romCar(car, "Broken");
    broken.modelChain = fixture::chain(blocks.model);
    return withImage([&](fixture::RomBuilder& b) { b.addCar(broken); });
}

const std::string loaded = loadedNtsc;
const std::string startFailure = banner + "ROM byte order: Big Endian\n";

struct Row {
    std::string name;
    std::function<std::string(Sandbox&)> prepare;  // sets the sandbox up, returns the ROM path
    std::string input;
    std::string printed;  // the whole standard output, normalised
    int status;
    std::vector<std::string> files;  // the sandbox afterwards
    bool smallDisk = false;          // output/ is a tmpfs of one 4 KiB page for the run
};

std::function<std::string(Sandbox&)> rom(const Bytes& image) {
    return [image](Sandbox& s) { return s.writeRom(image); };
}

// A run that reaches the prompt, runs one line and comes back to the prompt.
std::string atPrompt(const std::string& report) {
    return banner + loaded + prompt + "\n" + report + prompt;
}

std::vector<Row> rows() {
    const Bytes good = testRom();
    const auto track3 = fixture::getU32(good, testRomBuilder().trackEntry(3) + 0x14);
    const std::vector<std::string> untouched = {"output/", "rom.z64"};
    return {
        {"a ROM of 0 bytes",
         rom({}),
         "lc\n",
         banner + "Error: ROM image of 0 bytes is too short for its 64-byte header\n",
         1,
         {"rom.z64"}},
        {"a ROM of 63 bytes",
         rom(Bytes(good.begin(), good.begin() + 63)),
         "lc\n",
         banner + "Error: ROM image of 63 bytes is too short for its 64-byte header\n",
         1,
         {"rom.z64"}},
        {"a ROM cut inside the car table",
         rom(Bytes(good.begin(), good.begin() + 0x81C30 + 1000)),
         "lc\n",
         startFailure + "Error: ROM image of 532504 bytes is too short for its car table at "
                        "0x81c30 (4480 bytes)\n",
         1,
         {"rom.z64"}},
        {"a ROM cut inside a chain", rom(Bytes(good.begin(), good.begin() + track3 + 20)),
         "etb 3\n",
         atPrompt(report(fmt::format("Zlib stream of 34 bytes at offset 0x{:x} runs past the "
                                     "image's end ({} bytes)",
                                     track3 + 12, track3 + 20),
                         "src/ksr/zlibChain.cpp", "")),
         0, untouched},
        {"a directory given as the ROM",
         [](Sandbox& s) {
             fs::create_directory(s.dir / "rom.z64");
             return (s.dir / "rom.z64").string();
         },
         "lc\n",
         banner + "Error: Cannot read file <dir>/rom.z64: Is a directory\n",
         1,
         {"rom.z64/"}},
        {"a car table entry pointing past the end", rom(withImage([](fixture::RomBuilder& b) {
             fixture::putU32(b.image, b.carEntry(1) + 0x14, 0x7FFFFF00);
         })),
         "ecb 1\n",
         atPrompt(report("Car 1 block at 0xffff00 lies past the image's end (1114112 bytes)",
                         "src/ksr/binaryExtract.cpp", "")),
         0, untouched},
        {"a car table entry pointing past the end, displayed",
         rom(withImage([](fixture::RomBuilder& b) {
             fixture::putU32(b.image, b.carEntry(1) + 0x14, 0x7FFFFF00);
         })),
         "dc 1\n",
         atPrompt(report("Read of 12 bytes at offset 0x7fffff00 (2147483392) is outside data of "
                         "1114112 bytes",
                         "src/ksr/zlibChain.cpp", "dc {index}")),
         0, untouched},
        {"a model block whose offsets point outside it", rom(withCarOffsetsOutsideItsBlock()),
         "dc 3\n",
         atPrompt(report("Car 3: Vertex array (6 x 6 bytes at offset 0x1f70 (8048)) lies outside "
                         "the model block of 7984 bytes",
                         "src/ksr/binaryCar.cpp", "dc {index}")),
         0, untouched},
        {"a model block whose offsets point outside it, exported",
         rom(withCarOffsetsOutsideItsBlock()), "eco 3\n",
         atPrompt(report("Car 3: Vertex array (6 x 6 bytes at offset 0x1f70 (8048)) lies outside "
                         "the model block of 7984 bytes",
                         "src/ksr/binaryCar.cpp", "")),
         0, untouched},
        {"a chain whose total length is 0",
         rom(withChainAt0x1000(chainWithTotal(0))),
         "e 4096\n",
         atPrompt("Data from 4096 extracted to <dir>/output/\n"),
         0,
         {"output/", "output/Data_00001000", "rom.z64"}},
        {"a chain whose total length is odd", rom(withChainAt0x1000(chainWithTotal(0x1001))),
         "e 4096\n", atPrompt(report("buffer error", "src/ksr/zlib.cpp", "")), 0, untouched},
        {"a chain longer than the image", rom(withChainAt0x1000(chainWithTotal(0x7FFFFFF0))),
         "e 4096\n", atPrompt(report("buffer error", "src/ksr/zlib.cpp", "")), 0, untouched},
        {"a stream that does not inflate",
         rom(withChainAt0x1000(fixture::chainOfStreams({Bytes(300, 0x5A)}, 5000))), "e 4096\n",
         atPrompt(report("data error", "src/ksr/zlib.cpp", "")), 0, untouched},
        {"an output directory that is a file",
         [good](Sandbox& s) {
             std::ofstream(s.dir / "output") << "a file";
             return s.writeRom(good);
         },
         "lc\n",
         banner + loaded + "Error: Cannot create directory <dir>/output/: File exists\n",
         1,
         {"output", "rom.z64"}},
        // The file that cannot be written whole is not left behind.
        {"a full disk, as /dev/full",
         [good](Sandbox& s) {
             fs::create_directory(s.dir / "output");
             fs::create_symlink("/dev/full", s.dir / "output" / "Data_00001000");
             return s.writeRom(good);
         },
         "e 4096\n",
         atPrompt(report("Cannot write file Data_00001000: No space left on device",
                         "src/platform/files.cpp", "")),
         0, untouched},
        {"a full disk, as a file system too small for the 5000 bytes", rom(good), "e 4096\n",
         atPrompt(report("Cannot write file Data_00001000: No space left on device",
                         "src/platform/files.cpp", "")),
         0, untouched, true},
    };
}

class DamagedInput : public ProgramTest {};

TEST_F(DamagedInput, EveryRowEndsCleanly) {
    for (const Row& row : rows()) {
        Sandbox fresh;
        const std::string path = row.prepare(fresh);
        const std::string output = fresh.outputDirectory();
        if (row.smallDisk) {
            fs::create_directory(output);
            if (::mount("tmpfs", output.c_str(), "tmpfs", 0, "size=4k") != 0) {
                std::cout << "[ SKIPPED  ] " << row.name << ": cannot mount a tmpfs here\n";
                continue;
            }
        }
        const Result result = fresh.run({path}, row.input);
        EXPECT_EQ(result.status, row.status) << row.name;
        EXPECT_EQ(normalised(result.out, fresh), row.printed) << row.name;
        EXPECT_EQ(sandboxFiles(fresh), row.files) << row.name;
        if (row.smallDisk) ::umount2(output.c_str(), MNT_DETACH);
    }
}

}  // namespace
}  // namespace e2e
