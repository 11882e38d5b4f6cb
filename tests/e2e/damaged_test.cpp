// Damaged input through the real program: each row gives the input, what the program prints, how
// the run ends and every file left in the sandbox afterwards. No row may crash, hang (the harness
// stops a run after 60 s with status 124) or leave a half-written file.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include <fmt/format.h>

#include "e2e/programTest.h"
#include "support/carBlocks.h"
#include "support/expansionArea.h"
#include "support/importableCar.h"
#include "support/pngBuilder.h"
#include "support/trackBlocks.h"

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

// The test ROM with a fifth track, track 4, whose variation 0 lists its one collision section
// and its one mesh section as often as the two counts say; chain replaces the chain of the kind
// listed. A chain of zeros decodes as a section with empty tables.
Bytes withTrackBomb(std::size_t collisions, std::size_t meshes, const Bytes& chain) {
    fixture::MeshSection mesh;
    mesh.models = {fixture::MeshModel{}};
    mesh.entries = {{}};
    fixture::TrackContent content;
    content.collisionSections = {{fixture::collisionBlock({}).bytes, 0}};
    content.meshSections = {{fixture::meshBlock(mesh).bytes, 0}};
    content.collisionVariations = {std::vector<std::int16_t>(collisions, 0)};
    content.meshVariations = {std::vector<std::int16_t>(meshes, 0)};
    fixture::TrackParts parts = fixture::trackParts(content);
    fixture::pointDescriptorAt(
        parts, collisions > 0 ? parts.layout.collisionDescriptors : parts.layout.meshDescriptors, 0,
        chain);
    return withImage([&](fixture::RomBuilder& b) { b.addTrack(fixture::romTrack("Bomb", parts)); });
}

// A collision section of 255 MiB whose four tables, from 0x20 on, each span the rest of it.
Bytes collisionTablesSpanning255MiB() {
    constexpr std::uint32_t span = (255u << 20) - 32;
    Bytes header(32);
    const std::uint32_t sizes[4] = {10, 20, 12, 4};
    for (int t = 0; t < 4; ++t) {
        fixture::putU32(header, 8 * t, 32);
        fixture::putU32(header, 8 * t + 4, span / sizes[t]);
    }
    return fixture::zeroChain(255, header);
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
    std::string printed;             // the whole standard output, normalised
    int status;                      // 1 once a command failed, as when start-up fails
    std::vector<std::string> files;  // the sandbox afterwards
};

// The ROM is built when the row runs: every test process lists all rows, and runs one.
std::function<std::string(Sandbox&)> rom(const std::function<Bytes()>& image) {
    return [image](Sandbox& s) { return s.writeRom(image()); };
}

// The test ROM cut to its first size bytes.
std::function<std::string(Sandbox&)> romCutTo(std::size_t size) {
    return rom([size] {
        const Bytes good = testRom();
        return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    });
}

// The ROM path names what make puts there instead of a ROM file.
std::function<std::string(Sandbox&)> romPathAs(const std::function<void(const fs::path&)>& make) {
    return [make](Sandbox& s) {
        make(s.dir / "rom.z64");
        return (s.dir / "rom.z64").string();
    };
}

void makeFifo(const fs::path& path) {
    if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + path.string());
}

// A sparse file: its size costs nothing on disk.
void makeSized(const fs::path& path, std::uintmax_t size) {
    std::ofstream(path, std::ios::binary).put('\x80');
    fs::resize_file(path, size);
}

// A run that reaches the prompt, runs one line and comes back to the prompt.
std::string atPrompt(const std::string& report) {
    return banner + loaded + prompt + "\n" + report + prompt;
}

std::vector<Row> rows() {
    const auto track3 = fixture::getU32(testRom(), testRomBuilder().trackEntry(3) + 0x14);
    const std::vector<std::string> untouched = {"output/", "rom.z64"};
    const std::vector<std::string> withPrimaryZlib = {"output/", "primaryZlib", "rom.z64"};
    return {
        {"a ROM of 0 bytes",
         rom([] { return Bytes{}; }),
         "lc\n",
         banner + "Error: ROM image of 0 bytes is too short for its 64-byte header\n",
         1,
         {"rom.z64"}},
        {"a ROM of 63 bytes",
         romCutTo(63),
         "lc\n",
         banner + "Error: ROM image of 63 bytes is too short for its 64-byte header\n",
         1,
         {"rom.z64"}},
        {"a ROM cut inside the car table",
         romCutTo(0x81C30 + 1000),
         "lc\n",
         startFailure + "Error: ROM image of 532504 bytes is too short for its car table at "
                        "0x81c30 (4480 bytes)\n",
         1,
         {"rom.z64"}},
        {"a ROM cut inside a chain", romCutTo(track3 + 20), "etb 3\n",
         atPrompt(report(fmt::format("Zlib stream of 34 bytes at offset 0x{:x} runs past the "
                                     "image's end ({} bytes)",
                                     track3 + 12, track3 + 20),
                         "src/ksr/zlibChain.cpp", "")),
         1, untouched},
        {"a directory given as the ROM",
         romPathAs([](const fs::path& p) { fs::create_directory(p); }),
         "lc\n",
         banner + "Error: <dir>/rom.z64 is a directory, not a regular file\n",
         1,
         {"rom.z64/"}},
        // Special files fail at once: none is read, a FIFO without a writer is not waited on.
        {"/dev/zero given as the ROM",
         [](Sandbox&) { return std::string("/dev/zero"); },
         "lc\n",
         banner + "Error: /dev/zero is a character device, not a regular file\n",
         1,
         {}},
        {"a symbolic link to /dev/zero given as the ROM",
         romPathAs([](const fs::path& p) { fs::create_symlink("/dev/zero", p); }),
         "lc\n",
         banner + "Error: <dir>/rom.z64 is a character device, not a regular file\n",
         1,
         {"rom.z64 -> /dev/zero"}},
        {"a FIFO given as the ROM",
         romPathAs(makeFifo),
         "lc\n",
         banner + "Error: <dir>/rom.z64 is a FIFO, not a regular file\n",
         1,
         {"rom.z64"}},
        {"a ROM one byte over 256 MiB",
         romPathAs([](const fs::path& p) { makeSized(p, (std::uintmax_t{256} << 20) + 1); }),
         "lc\n",
         banner + "Error: <dir>/rom.z64 is 268435457 bytes long, over the limit of 268435456 "
                  "bytes (256 MiB)\n",
         1,
         {"rom.z64"}},
        {"a car table entry pointing past the end", rom([] {
             return withImage([](fixture::RomBuilder& b) {
                 fixture::putU32(b.image, b.carEntry(1) + 0x14, 0x7FFFFF00);
             });
         }),
         "ecb 1\n",
         atPrompt(report("Car 1 block at 0xffff00 lies past the image's end (1114112 bytes)",
                         "src/ksr/binaryExtract.cpp", "")),
         1, untouched},
        {"a car table entry pointing past the end, displayed", rom([] {
             return withImage([](fixture::RomBuilder& b) {
                 fixture::putU32(b.image, b.carEntry(1) + 0x14, 0x7FFFFF00);
             });
         }),
         "dc 1\n",
         atPrompt(report("Read of 12 bytes at offset 0x7fffff00 (2147483392) is outside data of "
                         "1114112 bytes",
                         "src/ksr/zlibChain.cpp", "dc {index}")),
         1, untouched},
        {"a model block whose offsets point outside it",
         rom([] { return withCarOffsetsOutsideItsBlock(); }), "dc 3\n",
         atPrompt(report("Car 3: Vertex array (6 x 6 bytes at offset 0x1f70 (8048)) lies outside "
                         "the model block of 7984 bytes",
                         "src/ksr/binaryCar.cpp", "dc {index}")),
         1, untouched},
        {"a model block whose offsets point outside it, exported",
         rom([] { return withCarOffsetsOutsideItsBlock(); }), "eco 3\n",
         atPrompt(report("Car 3: Vertex array (6 x 6 bytes at offset 0x1f70 (8048)) lies outside "
                         "the model block of 7984 bytes",
                         "src/ksr/binaryCar.cpp", "")),
         1, untouched},
        // Hostile tracks: a ROM of under 2 MB would ask for gigabytes were what a variation
        // decodes to not capped as a whole.
        {"a track variation listing a collision section of 255 MiB 8 times",
         rom([] { return withTrackBomb(8, 0, fixture::zeroChain(255)); }), "dt 4 0\n",
         atPrompt(
             report("Track 4 variation 0: its sections decode to 534773760 bytes by collision "
                    "section 1, more than the 268435456 bytes (256 MiB) one variation may hold",
                    "src/ksr/binaryTrack.cpp", "dt {index} {variation}")),
         1, withPrimaryZlib},
        {"a track variation listing a mesh section of 255 MiB 40 times",
         rom([] { return withTrackBomb(0, 40, fixture::zeroChain(255)); }), "dt 4 0\n",
         atPrompt(
             report("Track 4 variation 0: its sections decode to 534773760 bytes by mesh "
                    "section 1, more than the 268435456 bytes (256 MiB) one variation may hold",
                    "src/ksr/binaryTrack.cpp", "dt {index} {variation}")),
         1, withPrimaryZlib},
        {"a collision section whose four tables span 255 MiB",
         rom([] { return withTrackBomb(1, 0, collisionTablesSpanning255MiB()); }), "dt 4 0\n",
         atPrompt(report("Collision section at 0x0: its four tables add up to 1069547372 bytes, "
                         "more than 67108864 bytes",
                         "src/ksr/trackCollisionSection.cpp", "dt {index} {variation}")),
         1, withPrimaryZlib},
        {"a chain whose total length is 0",
         rom([] { return withChainAt0x1000(chainWithTotal(0)); }),
         "e 4096\n",
         atPrompt("Data from 4096 extracted to <dir>/output/\n"),
         0,
         {"output/", "output/Data_00001000", "rom.z64"}},
        {"a chain whose total length is odd",
         rom([] { return withChainAt0x1000(chainWithTotal(0x1001)); }), "e 4096\n",
         atPrompt(report("buffer error", "src/ksr/zlib.cpp", "")), 1, untouched},
        {"a chain longer than the image",
         rom([] { return withChainAt0x1000(chainWithTotal(0x7FFFFFF0)); }), "e 4096\n",
         atPrompt(report("buffer error", "src/ksr/zlib.cpp", "")), 1, untouched},
        {"a stream that does not inflate",
         rom([] { return withChainAt0x1000(fixture::chainOfStreams({Bytes(300, 0x5A)}, 5000)); }),
         "e 4096\n", atPrompt(report("data error", "src/ksr/zlib.cpp", "")), 1, untouched},
        {"an output directory that is a file",
         [](Sandbox& s) {
             std::ofstream(s.dir / "output") << "a file";
             return s.writeRom(testRom());
         },
         "lc\n",
         banner + loaded + "Error: Cannot create directory <dir>/output/: File exists\n",
         1,
         {"output", "rom.z64"}},
        // The file that cannot be written whole is not left behind.
        {"a full disk, as /dev/full",
         [](Sandbox& s) {
             fs::create_directory(s.dir / "output");
             fs::create_symlink("/dev/full", s.dir / "output" / "Data_00001000");
             return s.writeRom(testRom());
         },
         "e 4096\n",
         atPrompt(report("Cannot write file Data_00001000: No space left on device",
                         "src/platform/files.cpp", "")),
         1, untouched},
    };
}

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

class DamagedInput : public ProgramTest {};
class DamagedRom : public ProgramTest, public testing::WithParamInterface<Row> {};

// Runs the row's input on the ROM at path in the sandbox the row has prepared.
void expectRow(const Row& row, const Sandbox& sandbox, const std::string& path) {
    const Result result = sandbox.run({path}, row.input);
    EXPECT_EQ(result.status, row.status) << row.name;
    EXPECT_EQ(normalised(result.out, sandbox), row.printed) << row.name;
    EXPECT_EQ(sandboxFiles(sandbox), row.files) << row.name;
}

TEST_P(DamagedRom, EndsCleanly) {
    const Row& row = GetParam();
    expectRow(row, sandbox, row.prepare(sandbox));
}

INSTANTIATE_TEST_SUITE_P(DamagedInput, DamagedRom, testing::ValuesIn(rows()), RowName());

// A disk that fills up in the middle of the file: the file that cannot be written whole is not
// left behind. output/ is a tmpfs of one 4 KiB page for the run, which needs the right to mount.
TEST_F(DamagedInput, AFileSystemTooSmallForTheFileKeepsNoPartOfIt) {
    const Row row{"a full disk, as a file system too small for the 5000 bytes",
                  rom(testRom),
                  "e 4096\n",
                  atPrompt(report("Cannot write file Data_00001000: No space left on device",
                                  "src/platform/files.cpp", "")),
                  1,
                  {"output/", "rom.z64"}};
    Sandbox fresh;
    const std::string path = row.prepare(fresh);
    const std::string output = fresh.outputDirectory();
    fs::create_directory(output);
    if (::mount("tmpfs", output.c_str(), "tmpfs", 0, "size=4k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{output};
    expectRow(row, fresh, path);
}

// Damaged car folders for ico: car 0 of a ROM is exported with eco, one file of its folder is
// damaged, then ico runs on it. Each row gives the damage and the report ico ends with, after
// which the sandbox holds the same files as before; or no report, and the rebuilt ROM is written.
const std::string importUsage = "ico {path/to/file.obj} {Car number to replace}";
const std::string rebuilt = "Kestrune (U) [Carvoked].z64";

Bytes romWithImportableCar() {
    fixture::RomBuilder builder;
    builder.setImageName("KESTRUNE E2E");
    builder.addCar(fixture::romCar(fixture::importableGameCar(), "Falcon"));
    return builder.build();
}

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The text with its first line that starts with prefix replaced (or, with before, preceded).
std::string withLine(const std::string& text, const std::string& prefix, const std::string& line,
                     bool before = false) {
    std::size_t at = text.starts_with(prefix) ? 0 : text.find("\n" + prefix);
    if (at == std::string::npos) throw std::runtime_error("no line " + prefix);
    if (at != 0) ++at;
    if (before) return text.substr(0, at) + line + "\n" + text.substr(at);
    return text.substr(0, at) + line + text.substr(text.find('\n', at));
}

// A picture cut to its first n bytes, or changed by f.
std::function<void(const fs::path&)> picture(const std::function<void(std::string&)>& f) {
    return [f](const fs::path& folder) {
        std::string png = readText(folder / "set0_tex00_pal00.png");
        f(png);
        writeText(folder / "set0_tex00_pal00.png", png);
    };
}

// The file of the car folder replaced by what make puts there.
std::function<void(const fs::path&)> replaced(const std::string& name,
                                              const std::function<void(const fs::path&)>& make) {
    return [=](const fs::path& folder) {
        fs::remove(folder / name);
        make(folder / name);
    };
}

void linkToDevZero(const fs::path& path) {
    fs::create_symlink("/dev/zero", path);
}

// A picture of 254 KB whose header declares 16384 x 32000 texels and whose image data inflates
// to 255 MiB: decoded whole, it would cost that much memory only to give up its palette.
void writePictureBomb(const fs::path& path) {
    static const Bytes bomb = fixture::pngFile(
        {fixture::pngChunk("IHDR", fixture::ihdrData(16384, 32000)),
         fixture::pngChunk("PLTE", Bytes(48, 0x40)),
         fixture::pngChunk("IDAT", fixture::zlibStreamOfZeros(std::size_t{255} << 20)),
         fixture::pngChunk("IEND", {})});
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bomb.data()),
               static_cast<std::streamsize>(bomb.size()));
}

// The first line of a folder's file that starts with prefix replaced (or, with before, preceded).
std::function<void(const fs::path&)> fileLine(const std::string& file, const std::string& prefix,
                                              const std::string& line, bool before = false) {
    return [=](const fs::path& folder) {
        writeText(folder / file, withLine(readText(folder / file), prefix, line, before));
    };
}

std::function<void(const fs::path&)> objLine(const std::string& prefix, const std::string& line,
                                             bool before = false) {
    return fileLine("car.obj", prefix, line, before);
}

struct ImportRow {
    std::string name;
    std::function<void(const fs::path&)> damage;  // of the car folder
    // The message of the report ico ends with; empty when the folder still imports, which
    // writes the rebuilt ROM.
    std::string message;
    std::string checkFile = "";  // when given, the source file the report names
    // When the folder still imports, the last line printed if not its last picture's progress line.
    std::string lastLine = "";
};

std::vector<ImportRow> importRows() {
    const std::string png = "src/ksr/png.cpp", obj = "src/ksr/carFromObj.cpp";
    const std::string conversion = "src/platform/text.cpp";
    return {
        {"a PNG cut after the signature", picture([](std::string& p) { p.resize(8); }),
         "PNG file output/car00/set0_tex00_pal00.png ends after 8 bytes, inside its 29-byte "
         "header"},
        {"a PNG cut after IHDR", picture([](std::string& p) { p.resize(33); }),
         "PNG file output/car00/set0_tex00_pal00.png ends after 33 bytes without an IEND chunk "
         "(next chunk at offset 0x21 (33))"},
        {"a PNG cut inside IDAT",
         picture([](std::string& p) { p.resize(p.find("IDAT") + 4 + 20); }),
         "PNG file output/car00/set0_tex00_pal00.png: chunk IDAT at offset 0x79 (121) claims 467 "
         "bytes of data, but only 20 bytes of the file's 149 follow its type"},
        {"a PNG of width 0", picture([](std::string& p) { p.replace(16, 4, 4, '\0'); }),
         "Picture output/car00/set0_tex00_pal00.png is 0 x 38 texels; a car texture is 80 x 38"},
        {"a PNG with a palette of 0 entries", picture([](std::string& p) {
             p = p.substr(0, 33) + std::string("\0\0\0\0PLTE\0\0\0\0", 12) + p.substr(33 + 60);
         }),
         "", "",
         // Its palette, read as 16 colours of 0, is not the one the car keeps.
         "Warning: Paint set 0 palette 0 is kept from output/car00/set0_tex25_pal00.png; "
         "output/car00/set0_tex00_pal00.png will show other colours in the game"},
        {"a PNG of 16 bit depth", picture([](std::string& p) { p[24] = 16; }),
         "ERROR: Unsupported Bit Depth in output/car00/set0_tex00_pal00.png\n"},
        {"an OBJ with vertex numbers past its lists",
         objLine("f ", "f 60000/1/1 60001/1/1 60002/1/1"),
         "Vertex number 60000 on line 142 of output/car00/car.obj is outside 9 to 90, the ones it "
         "can refer to"},
        {"an OBJ with a face of two corners", objLine("f ", "f 9/1/1 10/2/2"),
         "Face on line 142 of output/car00/car.obj has fewer than three corners: \"f 9/1/1 "
         "10/2/2\""},
        {"an OBJ with usemtl before any mtllib", objLine("mtllib ", "usemtl 0", true), ""},
        {"an OBJ with an object number above 9", objLine("o 00-00", "o 10-00-grill"),
         "Model number 10 on line 14 of output/car00/car.obj is outside 0 to 9"},
        // Each file the import reads must be a regular file of a sane size, and is refused before
        // it is read.
        {"car.obj as a FIFO", replaced("car.obj", makeFifo),
         "output/car00/car.obj is a FIFO, not a regular file"},
        {"car.obj as a directory",
         replaced("car.obj", [](const fs::path& p) { fs::create_directory(p); }),
         "output/car00/car.obj is a directory, not a regular file"},
        {"car.obj as a link to /dev/zero", replaced("car.obj", linkToDevZero),
         "output/car00/car.obj is a character device, not a regular file"},
        {"car.mtl as a FIFO", replaced("car.mtl", makeFifo),
         "output/car00/car.mtl is a FIFO, not a regular file"},
        {"carSettings.txt as a FIFO", replaced("carSettings.txt", makeFifo),
         "output/car00/carSettings.txt is a FIFO, not a regular file"},
        {"carSettings.txt one byte over 64 MiB",
         replaced("carSettings.txt",
                  [](const fs::path& p) { makeSized(p, (std::uintmax_t{64} << 20) + 1); }),
         "output/car00/carSettings.txt is 67108865 bytes long, over the limit of 67108864 bytes "
         "(64 MiB)"},
        {"a picture as a FIFO", replaced("set0_tex00_pal00.png", makeFifo),
         "output/car00/set0_tex00_pal00.png is a FIFO, not a regular file"},
        {"a picture as a link to /dev/zero", replaced("set0_tex00_pal00.png", linkToDevZero),
         "output/car00/set0_tex00_pal00.png is a character device, not a regular file"},
        {"a set-1 sibling picture as a FIFO", replaced("set1_tex00_pal00.png", makeFifo),
         "output/car00/set1_tex00_pal00.png is a FIFO, not a regular file"},
        {"a picture one byte over 16 MiB",
         replaced("set0_tex00_pal00.png",
                  [](const fs::path& p) { makeSized(p, (std::uintmax_t{16} << 20) + 1); }),
         "output/car00/set0_tex00_pal00.png is 16777217 bytes long, over the limit of 16777216 "
         "bytes (16 MiB)"},
        {"a set-1 sibling picture declaring 16384 x 32000 texels, a 254 KB bomb",
         replaced("set1_tex00_pal00.png", writePictureBomb),
         "PNG file output/car00/set1_tex00_pal00.png declares 16384 x 32000 pixels, more than the "
         "4096 x 4096 a picture may have"},
        // No part, no car: nothing is written.
        {"an empty car.obj", [](const fs::path& folder) { writeText(folder / "car.obj", ""); },
         "No car parts found in output/car00/car.obj"},
        {"a car.obj holding only its mtllib line",
         [](const fs::path& folder) {
             const std::string text = readText(folder / "car.obj");
             const std::size_t at = text.find("mtllib ");
             writeText(folder / "car.obj", text.substr(at, text.find('\n', at) + 1 - at));
         },
         "No car parts found in output/car00/car.obj"},
        {"a carSettings.txt with an index of 40",
         [](const fs::path& folder) {
             writeText(folder / "carSettings.txt",
                       readText(folder / "carSettings.txt") + "40, unknown40, 1\n");
         },
         "Setting index 40 on line 41 of output/car00/carSettings.txt is outside 0 to 39"},
        // Numbers that do not convert: the file, line and text, then the conversion's error.
        {"Blender's default material name", fileLine("car.mtl", "newmtl 3", "newmtl Material"),
         "output/car00/car.mtl line 10: \"newmtl Material\": Unexpected 'M' when converting "
         "from type string to type int",
         conversion},
        // A line quoted in a report is cut short: this one would print a megabyte.
        {"a usemtl line of 1 MiB", objLine("usemtl ", "usemtl " + std::string(1 << 20, '7')),
         "output/car00/car.obj line 15: \"usemtl " + std::string(113, '7') +
             "...\" (1048583 bytes): Overflow when converting from type string to type int",
         conversion},
        {"an object named without its model number", objLine("o 00-04", "o xx-04-roof"),
         "output/car00/car.obj line 686: \"o xx-04-roof\": Unexpected 'x' when converting from "
         "type string to type int",
         conversion},
        {"a LoD corner without its normal",
         objLine("f 2141/105/1041", "f 2141/105 2142/106 2143/107 2144/108"),
         "output/car00/car.obj line 4510: \"f 2141/105 2142/106 2143/107 2144/108\": Unexpected "
         "end of input when converting from type string to type uint",
         conversion},
        {"a setting that is not a number",
         fileLine("carSettings.txt", "14,", "14,\tacceleration,\tabc"),
         "output/car00/carSettings.txt line 15: \"14,\tacceleration,\tabc\": Unexpected 'a' when "
         "converting from type string to type double",
         conversion},
        {"a missing picture of the last wheel",
         [](const fs::path& folder) { fs::remove(folder / "set0_wheel_3.png"); },
         "The last texture (35) is 8 bytes; the last texture must be 1520 bytes; texture 35 stands "
         "in for the missing picture output/car00/set0_wheel_3.png",
         "src/ksr/carToBinaries.cpp"},
        {"a corner without its texture coordinate", objLine("f 9/1/1 ", "f 9//1 10//1 11//1 12//1"),
         "Corner \"9//1\" on line 142 of output/car00/car.obj has no texture coordinate", obj},
    };
}

void PrintTo(const ImportRow& row, std::ostream* out) {
    *out << row.name;
}

class DamagedCarFolder : public ProgramTest, public testing::WithParamInterface<ImportRow> {};

TEST_P(DamagedCarFolder, WritesNoRom) {
    const ImportRow& row = GetParam();
    const std::string rom = sandbox.writeRom(romWithImportableCar());
    ASSERT_EQ(sandbox.run({rom}, "eco 0\n").status, 0);
    row.damage(sandbox.dir / "output" / "car00");
    const auto before = sandboxFiles(sandbox);
    const Result result = sandbox.run({rom}, "ico output/car00/car.obj 0\n");
    EXPECT_EQ(result.status, row.message.empty() ? 0 : 1) << row.name;
    // The import's own progress lines come before its report: the report is compared.
    const std::string out = normalised(result.out, sandbox);
    auto after = before;
    if (row.message.empty()) {
        after.insert(after.begin(), rebuilt);
        const std::string last = row.lastLine.empty() ? ".png" : "\n" + row.lastLine;
        EXPECT_TRUE(out.ends_with(last + "\n" + prompt)) << row.name << "\n" << out;
    } else {
        const std::size_t at = out.rfind("\n" + row.message + "\nsrc/");
        EXPECT_NE(at, std::string::npos) << row.name << "\n" << out;
        EXPECT_TRUE(out.ends_with(" N\n\n" + importUsage + "\n" + prompt)) << row.name;
        if (!row.checkFile.empty()) {
            EXPECT_NE(out.find("\n" + row.message + "\n" + row.checkFile + " N\n"),
                      std::string::npos)
                << row.name << "\n"
                << out;
        }
        EXPECT_EQ(out.find('\n', at + row.message.size() + 2),
                  out.size() - importUsage.size() - prompt.size() - 3)
            << row.name << ": the report is the last thing printed";
    }
    EXPECT_EQ(sandboxFiles(sandbox), after) << row.name;
}

INSTANTIATE_TEST_SUITE_P(DamagedInput, DamagedCarFolder, testing::ValuesIn(importRows()),
                         RowName());

// A rebuilt ROM that cannot be written fails the command and keeps the earlier one whole, with
// no temporary file left beside it. The program runs from a folder that is a file system of its
// own, made read-only or full once the earlier ROM is there.
struct UnwritableFolder {
    std::string name;
    unsigned long flags;  // the remount of the program's folder
    std::string options;
    std::string message;
};

void PrintTo(const UnwritableFolder& row, std::ostream* out) {
    *out << row.name;
}

class UnwritableRebuiltRom : public ProgramTest,
                             public testing::WithParamInterface<UnwritableFolder> {};

TEST_P(UnwritableRebuiltRom, KeepsTheEarlierOne) {
    const UnwritableFolder& c = GetParam();
    const std::string rom = sandbox.writeRom(romWithImportableCar());
    const fs::path home = sandbox.dir / "home";
    fs::create_directory(home);
    if (::mount("tmpfs", home.c_str(), "tmpfs", 0, "size=256m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{home.string()};
    fs::copy_file(sandbox.program, home / "carvok");
    sandbox.program = home / "carvok";
    ASSERT_EQ(sandbox.run({rom}, "eco 0\nico output/car00/car.obj 0\n").status, 0) << c.name;
    const Bytes earlier = readBytes(home / rebuilt);
    ASSERT_FALSE(earlier.empty()) << c.name;

    std::string options = c.options;
    if (const auto at = options.find("<used>"); at != std::string::npos) {
        struct statvfs disk {};
        ASSERT_EQ(::statvfs(home.c_str(), &disk), 0);
        options.replace(at, 6, std::to_string((disk.f_blocks - disk.f_bfree) * disk.f_bsize));
    }
    ASSERT_EQ(::mount("tmpfs", home.c_str(), "tmpfs", c.flags, options.c_str()), 0)
        << c.name << ": " << std::strerror(errno);
    const auto before = sandboxFiles(sandbox);
    const Result result = sandbox.run({rom}, "ico output/car00/car.obj 3\n");
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_TRUE(
        normalised(result.out, sandbox)
            .ends_with("\n" + report(c.message, "src/platform/files.cpp", importUsage) + prompt))
        << c.name << "\n"
        << result.out;
    EXPECT_EQ(readBytes(home / rebuilt), earlier) << c.name;
    EXPECT_EQ(sandboxFiles(sandbox), before) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    DamagedInput, UnwritableRebuiltRom,
    testing::Values(UnwritableFolder{"a read-only folder", MS_REMOUNT | MS_RDONLY, "",
                                     "Cannot open file for writing " + rebuilt +
                                         ": Read-only file system"},
                    UnwritableFolder{"a full folder", MS_REMOUNT, "size=<used>",
                                     "Cannot write file " + rebuilt + ": No space left on device"}),
    RowName());

// Damaged expansion areas through ico: car 0 of a ROM is exported with eco and imported over
// another car, while other cars lie from 0xFE0000 on in the given order (0x180 bytes each) with
// the given damage. Each row gives the report the import ends with, naming the cars and their
// ranges, after which no rebuilt ROM exists; or no report, and the rebuilt ROM holds every other
// car's chains whole where its entry points and, below the expansion area, the ROM as loaded but
// for the replaced car's entry, settings record and palettes, the cars' bounds and the checksum.
struct NewCar {
    std::uint32_t modelLength, texturesLength;
    std::uint32_t placed() const { return ((modelLength + 3) & ~3u) + texturesLength; }
    std::uint32_t room() const { return ((modelLength + 3) & ~3u) + ((texturesLength + 3) & ~3u); }
};

struct LayoutRow {
    std::string name;
    std::vector<int> order;
    std::function<void(fixture::RomBuilder&)> damage;
    int replaced;
    std::function<std::string(const NewCar&)> message;  // empty: the import goes in
};

fixture::RomBuilder builderWithImportableCar() {
    fixture::RomBuilder builder;
    builder.setImageName("KESTRUNE E2E");
    builder.addCar(fixture::romCar(fixture::importableGameCar(), "Falcon"));
    return builder;
}

// The lengths of the chains the import of car 0's folder makes, from an import into a ROM with
// nothing in its expansion area.
NewCar importedChains() {
    Sandbox fresh;
    const std::string rom = fresh.writeRom(builderWithImportableCar().build());
    const Result result = fresh.run({rom}, "eco 0\nico output/car00/car.obj 20\n");
    const Bytes rebuiltRom = readBytes(fresh.dir / rebuilt);
    if (rebuiltRom.empty()) throw std::runtime_error("the plain import failed:\n" + result.out);
    const std::uint32_t entry = fixture::tablesOf(fixture::Region::NTSC).carTable + 128 * 20;
    const auto word = [&](int field) { return fixture::getU32(rebuiltRom, entry + field); };
    return {word(0x18) - word(0x14), word(0x20) - word(0x1C)};
}

void setWord(fixture::RomBuilder& b, int car, int field, std::uint32_t value) {
    fixture::putU32(b.image, b.carEntry(car) + field, value);
}

std::string hex(std::uint32_t value) {
    return fmt::format("0x{:x}", value);
}

std::vector<LayoutRow> layoutRows() {
    const auto none = [](fixture::RomBuilder&) {};
    const std::uint32_t area = fixture::expansionArea;
    return {
        {"relocated cars in order, an import between them", {3, 7, 12}, none, 5, {}},
        {"relocated cars reversed, an import before them", {19, 10, 7}, none, 3, {}},
        {"relocated cars reversed, an import between them",
         {19, 10, 7},
         none,
         12,
         [=](const NewCar& c) {
             return "Inserting car 12 would place it at 0xfe0480 to " +
                    hex(area + 0x480 + c.placed()) + ", over the model chain of car 19 (moved to " +
                    hex(area + c.room()) + " to " + hex(area + 0x100 + c.room()) + ")";
         }},
        {"relocated cars interleaved, an import between them",
         {7, 19, 10},
         none,
         12,
         [=](const NewCar& c) {
             return "Inserting car 12 would place it at 0xfe0480 to " +
                    hex(area + 0x480 + c.placed()) + ", over the model chain of car 19 (moved to " +
                    hex(area + 0x180 + c.room()) + " to " + hex(area + 0x280 + c.room()) + ")";
         }},
        {"a relocated car whose end overlaps the next car, imported over",
         {7, 8},
         [](fixture::RomBuilder& b) { setWord(b, 7, 0x20, 0xFE0188); },
         7,
         [=](const NewCar& c) {
             return "Inserting car 7 would place it at 0xfe0000 to " + hex(area + c.placed()) +
                    ", over the model chain of car 8 (moved to " + hex(area + c.room() - 8) +
                    " to " + hex(area + 0x100 + c.room() - 8) + ")";
         }},
        // Car 10's entry spans 1 MiB, so the import makes it smaller and car 19, above it in
        // the table but below it in the image, would have to move down out of the area.
        {"relocated cars reversed, an import over a larger one",
         {19, 10},
         [](fixture::RomBuilder& b) {
             setWord(b, 10, 0x20, 0xFE0180 + 0x100000);
             b.image.resize(0xFE0180 + 0x100000);
         },
         10,
         [](const NewCar& c) {
             return fmt::format(
                 "Inserting car 10 would move car 19 (0xfe0000 to 0xfe0180) by {} bytes, below "
                 "the expansion area at 0xfe0000",
                 std::int64_t{c.room()} - 0x100000);
         }},
        {"a texture chain longer than its entry, moved",
         {3, 7, 12},
         [](fixture::RomBuilder& b) { setWord(b, 12, 0x20, 0xFE0470); },
         5,
         {}},
        {"a relocated car entry ending past the image",
         {3, 7},
         [](fixture::RomBuilder& b) { setWord(b, 7, 0x20, 0xFE0400); },
         5,
         [](const NewCar&) {
             return std::string(
                 "Car 7 in the expansion area spans 0xfe0180 to 0xfe0400, outside "
                 "the image of 16646912 bytes");
         }},
    };
}

void PrintTo(const LayoutRow& row, std::ostream* out) {
    *out << row.name;
}

class DamagedExpansionArea : public ProgramTest, public testing::WithParamInterface<LayoutRow> {};

TEST_P(DamagedExpansionArea, KeepsEveryOtherCar) {
    const LayoutRow& row = GetParam();
    const NewCar imported = importedChains();
    // The messages below take the new car to be larger than the cars it lands among and smaller
    // than 1 MiB.
    ASSERT_GT(imported.room(), 0x480u);
    ASSERT_LT(imported.room(), 0x100000u);
    fixture::RomBuilder builder = builderWithImportableCar();
    const auto cars = fixture::relocate(builder, row.order);
    row.damage(builder);
    const Bytes image = builder.build();
    const std::string rom = sandbox.writeRom(image);
    const Result result = sandbox.run(
        {rom}, "eco 0\nico output/car00/car.obj " + std::to_string(row.replaced) + "\n");
    EXPECT_EQ(result.status, row.message ? 1 : 0) << row.name;
    const std::string out = normalised(result.out, sandbox);
    if (row.message) {
        const std::string expected =
            report(row.message(imported), "src/ksr/carInsertion.cpp", importUsage) + prompt;
        EXPECT_TRUE(out.ends_with(".png\n" + expected)) << row.name << "\n" << out;
        EXPECT_FALSE(fs::exists(sandbox.dir / rebuilt)) << row.name;
        return;
    }
    EXPECT_TRUE(out.ends_with(".png\n" + prompt)) << row.name << "\n" << out;
    const Bytes written = readBytes(sandbox.dir / rebuilt);
    ASSERT_FALSE(written.empty()) << row.name << ": no rebuilt ROM";
    for (const auto& [k, car] : cars) {
        if (k == row.replaced) continue;
        const std::uint32_t entry = builder.carEntry(k);
        const std::uint32_t model = fixture::getU32(written, entry + 0x14);
        const std::uint32_t textures = fixture::getU32(written, entry + 0x1C);
        if (textures + car.textures.size() > written.size()) {
            ADD_FAILURE() << row.name << ": car " << k << " ends past the rebuilt ROM";
            continue;
        }
        EXPECT_TRUE(std::equal(car.model.begin(), car.model.end(), written.begin() + model))
            << row.name << ": the model chain of car " << k;
        EXPECT_TRUE(
            std::equal(car.textures.begin(), car.textures.end(), written.begin() + textures))
            << row.name << ": the texture chain of car " << k;
    }
    EXPECT_EQ(
        fixture::firstChangeBelowExpansion(image, written, fixture::Region::NTSC, row.replaced), -1)
        << row.name;
}

INSTANTIATE_TEST_SUITE_P(DamagedInput, DamagedExpansionArea, testing::ValuesIn(layoutRows()),
                         RowName());

}  // namespace
}  // namespace e2e
