// The non-geometry side of the import: material library, sibling pictures, fixed pictures,
// placeholders for missing pictures, and the settings file.
#include <sys/inotify.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "ksr/carFolder.h"
#include "ksr/carFromObj.h"
#include "platform/text.h"
#include "support/indexedPng.h"
#include "support/tempFolder.h"

namespace {

using ksr::Bytes;
using ksr::Car;
using ksr::CarFromObj;

// Builds the palette a picture written with testPalette(seed) should give: each of the 16 fixture
// colours goes through fixture::colourValue. Entries past the sixteenth, if the palette has any,
// stay zero from the value-initialisation.
Car::Palette paletteOf(int seed) {
    Car::Palette palette{};
    const auto rgb = fixture::testPalette(seed);
    for (int i = 0; i < 16; ++i)
        palette[i].value = fixture::colourValue(rgb[i]);
    return palette;
}

// Sets every entry to one value. Tests use it as a marker: a palette still equal to filled(x)
// after a call was not written by that call.
Car::Palette filled(std::uint16_t value) {
    Car::Palette palette{};
    for (auto& c : palette)
        c.value = value;
    return palette;
}

// Each test gets a fresh temporary folder. The pictures member is handed to every CarFromObj call
// in a test that takes one, so all those calls share what was already read.
class CarFolder : public ::testing::Test {
protected:
    // Writes a PNG into the temporary folder. Its texels come from textureSeed and its colours
    // from paletteSeed, so a test can check the texels and the palette of one picture separately.
    void picture(const std::string& name, int textureSeed, int paletteSeed) const {
        fixture::writeBytes(folder.path(name),
                            fixture::texturePng(fixture::testTexture(textureSeed),
                                                fixture::testPalette(paletteSeed)));
    }
    void writeRequestsFolder() const;
    // Wraps gtest's stdout capture. Each capture() must be matched by captured() before the next
    // one, which is why some tests call captured() and drop the result.
    void capture() { testing::internal::CaptureStdout(); }
    std::string captured() { return testing::internal::GetCapturedStdout(); }

    fixture::TempFolder folder;
    CarFromObj::Pictures pictures;  // the pictures one import has read
};

// Each line holds an index, a name and a value, separated by comma and tab, in any order of
// indices. Index 14 appears twice, so its first value 246775 is replaced by 5. Spaces and a
// carriage return around the last value are accepted. Index 0 is never written, so it is expected
// to read as NaN.
TEST(Settings, LinesInAnyOrderTheLastOneWins) {
    Car car;
    CarFromObj::readCarSettings(
        "14,\tacceleration,\t246775\n3,\tx,\t-1.5e-05\n14,\tother,\t5\n10,\tkilograms,\t "
        "1.23457e+06 \r",
        "carSettings.txt", car);
    EXPECT_EQ(car.settings[14], 5.0f);
    EXPECT_EQ(car.settings[3], -1.5e-05f);
    // The text 1.23457e+06 parses to 1234570.
    EXPECT_EQ(car.settings[10], 1234570.0f);
    EXPECT_TRUE(std::isnan(car.settings[0]));
}

// Each case must throw ksr::Error. The message names the 1-based line number and the path passed
// in, and valid indices run from 0 to 39.
TEST(Settings, BadLinesFailNamingTheLine) {
    struct Case {
        std::string text;
        std::string message;
    };
    const std::string path = "out/car00/carSettings.txt";
    const Case cases[] = {
        {"1,\ta,\t1\n40,\tx,\t1", "Setting index 40 on line 2 of " + path + " is outside 0 to 39"},
        {"-1,\tx,\t1", "Setting index -1 on line 1 of " + path + " is outside 0 to 39"},
        {"5,\tx", "Line 1 of " + path + " needs index, name and value: \"5,\tx\""},
    };
    for (const Case& c : cases) {
        Car car;
        try {
            CarFromObj::readCarSettings(c.text, path, car);
            // This is reached only if readCarSettings returned without throwing.
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const ksr::Error& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

// readMtl returns a table indexed by material number, each entry being the prefix joined to the
// map_Kd name. A map_Kd before any newmtl fills entry 0. Material 3 has no map_Kd, so its entry
// stays empty. Spaces inside a name are kept, and a second map_Kd for one material replaces the
// first. The illum and comment lines add nothing.
TEST(MaterialLibrary, Entries) {
    const auto table = CarFromObj::readMtl(
        "map_Kd first.png\nnewmtl 3\nillum 1\n# comment\nnewmtl 5\nmap_Kd my picture.png\n"
        "newmtl 7\nmap_Kd early.png\nmap_Kd later.png\n",
        "car.mtl", "pre/");
    EXPECT_EQ(table[0], "pre/first.png");
    EXPECT_EQ(table[3], "");
    EXPECT_EQ(table[5], "pre/my picture.png");
    EXPECT_EQ(table[7], "pre/later.png");

    // A material number of 32 or more throws, naming the line and the library file.
    try {
        CarFromObj::readMtl("newmtl 1\nnewmtl 32\n", "out/bad.mtl", "");
        FAIL() << "no error";
    } catch (const ksr::Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Material number 32 on line 2 of out/bad.mtl is outside 0 to 31");
    }
}

// Blender writes absolute picture names when car.obj is saved outside the picture folder.
TEST(MaterialLibrary, AbsolutePictureNamesAreTakenAsWritten) {
    // Each row pairs the name written after map_Kd with the entry expected under the prefix
    // out/car05/. A Unix root, a drive letter followed by either slash, and a double leading slash
    // or backslash are all taken as written. Plain relative names, a drive letter with no
    // separator (C:x.png) and three leading backslashes all get the prefix.
    struct Row {
        std::string name, entry;
    };
    const Row rows[] = {
        {"/home/me/cars/car05/set0_tex04_pal00.png", "/home/me/cars/car05/set0_tex04_pal00.png"},
        {"C:\\cars\\car05\\set0_tex04_pal00.png", "C:\\cars\\car05\\set0_tex04_pal00.png"},
        {"d:/cars/a b.png", "d:/cars/a b.png"},
        {"\\\\server\\cars\\x.png", "\\\\server\\cars\\x.png"},
        {"//server/cars/x.png", "//server/cars/x.png"},
        {"set0_tex04_pal00.png", "out/car05/set0_tex04_pal00.png"},
        {"textures/x.png", "out/car05/textures/x.png"},
        {"C:x.png", "out/car05/C:x.png"},
        {"\\\\\\x.png", "out/car05/\\\\\\x.png"},
    };
    for (const Row& row : rows) {
        const auto table =
            CarFromObj::readMtl("newmtl 4\nmap_Kd " + row.name, "car.mtl", "out/car05/");
        EXPECT_EQ(table[4], row.entry) << row.name;
    }
}

// loadMaterialLibrary reads car.mtl under the prefix and fills car.textures with 32 entries, one
// per material. Only material 0's picture exists, so it alone gets real texels. Material 1 names a
// missing picture, so its table entry still holds the path, its texture is an 8-byte zero
// placeholder and a warning names the file. Materials with no picture at all also get
// placeholders.
TEST_F(CarFolder, MaterialTexturesWithPlaceholdersForMissingPictures) {
    folder.writeText(
        "car.mtl",
        "newmtl 0\nmap_Kd set0_tex00_pal00.png\nnewmtl 1\nmap_Kd set0_tex01_pal00.png\n"
        "newmtl 3\nillum 1\n");
    picture("set0_tex00_pal00.png", 4, 1);
    Car car;
    capture();
    const auto table = CarFromObj::loadMaterialLibrary(car, "car.mtl", folder.prefix(), pictures);
    const std::string out = captured();
    EXPECT_EQ(table[1], folder.path("set0_tex01_pal00.png"));
    ASSERT_EQ(car.textures.size(), 32u);
    EXPECT_EQ(car.textures[0], fixture::testTexture(4));
    for (int i = 1; i < 32; ++i)
        EXPECT_EQ(car.textures[i], Bytes(8, 0)) << i;
    EXPECT_NE(out.find("Warning: Failed to find file " + folder.path("set0_tex01_pal00.png")),
              std::string::npos);
}

// Some editors begin a file with a UTF-8 byte-order mark: the first line still names its material.
TEST_F(CarFolder, AByteOrderMarkBeforeTheFirstMaterialIsLeftOut) {
    folder.writeText("car.mtl",
                     "\xEF\xBB\xBF"
                     "newmtl 3\nmap_Kd set0_tex03_pal00.png\n");
    Car car;
    capture();
    const auto table = CarFromObj::loadMaterialLibrary(car, "car.mtl", folder.prefix(), pictures);
    // The output is ignored and read only to end the capture.
    captured();
    EXPECT_EQ(table[3], folder.path("set0_tex03_pal00.png"));
    EXPECT_EQ(table[0], "");
}

// The library path here is absolute, so the prefix argument is not applied anywhere. The absolute
// map_Kd name is kept and its texels load. The relative name is left bare, without the library's
// folder in front.
TEST_F(CarFolder, AbsoluteLibraryTakesPictureNamesAsWritten) {
    fixture::TempFolder elsewhere;
    fixture::writeBytes(elsewhere.path("pic.png"),
                        fixture::texturePng(fixture::testTexture(9), fixture::testPalette(9)));
    elsewhere.writeText("lib.mtl", "newmtl 0\nmap_Kd " + elsewhere.path("pic.png") +
                                       "\nnewmtl 1\nmap_Kd relative.png\n");
    Car car;
    capture();
    const auto table =
        CarFromObj::loadMaterialLibrary(car, elsewhere.path("lib.mtl"), "unused/", pictures);
    captured();
    EXPECT_EQ(table[0], elsewhere.path("pic.png"));
    EXPECT_EQ(table[1], "relative.png");
    EXPECT_EQ(car.textures[0], fixture::testTexture(9));
}

// A picture of the wrong size is not replaced by a placeholder. The load throws, and the message
// gives the file and both sizes.
TEST_F(CarFolder, PictureOfTheWrongSizeFailsNamingFileAndSize) {
    fixture::writeBytes(folder.path("small.png"),
                        fixture::indexedPng(16, 16, fixture::testPalette(0), Bytes(128, 0x12)));
    folder.writeText("car.mtl", "newmtl 0\nmap_Kd small.png\n");
    Car car;
    try {
        CarFromObj::loadMaterialLibrary(car, "car.mtl", folder.prefix(), pictures);
        FAIL() << "no error";
    } catch (const ksr::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Picture " + folder.path("small.png") +
                                             " is 16 x 16 texels; a car texture is 80 x 38");
    }
}

// bindMaterial stores material 5 in slot 3 and reads palette 1 from the material's picture for
// paint set 0. It then tries the set1 and set2 siblings. The set1 sibling is missing, so paint set
// 1 takes set 0's palette over its 0x1234 marker, with no warning. Set 2 gets its own sibling's
// palette. The only output is one line naming the picture.
TEST_F(CarFolder, BindTakesPalettesFromThePictureAndItsSiblings) {
    picture("set0_tex05_pal01.png", 5, 1);
    picture("set2_tex05_pal01.png", 5, 2);  // no set-1 sibling
    CarFromObj::MaterialTable table{};
    table[5] = folder.path("set0_tex05_pal01.png");
    Car car;
    // bindMaterial writes textureSlots by index, so the vector is sized first.
    car.textureSlots.assign(34, 0);
    car.palettes[1][1] = filled(0x1234);
    capture();
    CarFromObj::bindMaterial(car, 0, 3, 5, table, pictures);
    EXPECT_EQ(captured(), "Palette 1 from texture: " + table[5] + "\n");
    EXPECT_EQ(car.textureSlots[3], 5u);
    EXPECT_EQ(car.palettes[0][1], paletteOf(1));
    EXPECT_EQ(car.palettes[1][1], paletteOf(1));
    EXPECT_EQ(car.palettes[2][1], paletteOf(2));
}

// Even though the picture is missing, the slot still records the material and a warning names the
// file. Palette 0 keeps its marker in all three paint sets.
TEST_F(CarFolder, MissingPictureLeavesItsPaletteAsItWas) {
    CarFromObj::MaterialTable table{};
    table[6] = folder.path("set0_tex06_pal00.png");
    Car car;
    car.textureSlots.assign(34, 0);
    car.palettes[0][0] = filled(0x0F0F);
    capture();
    CarFromObj::bindMaterial(car, 0, 2, 6, table, pictures);
    const std::string out = captured();
    EXPECT_NE(out.find("Warning: Failed to find file " + table[6]), std::string::npos);
    EXPECT_EQ(car.textureSlots[2], 6u);
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(car.palettes[s][0], filled(0x0F0F)) << s;
}

// None of these binds prints anything or changes a palette; the comparison is against a copy taken
// beforehand. Material 3 has an empty table entry, so only its slot is written.
TEST_F(CarFolder, BindsThatChangeNoPalette) {
    CarFromObj::MaterialTable table{};
    table[2] = folder.path("set0_tex02_pal02.png");
    Car car;
    car.textureSlots.assign(34, 0);
    const auto before = car.palettes;
    capture();
    CarFromObj::bindMaterial(car, 1, 0, 2, table, pictures);  // the wheel model: slot 18 only
    CarFromObj::bindMaterial(car, 0, 7, 3, table, pictures);  // a material without a picture
    CarFromObj::bindMaterial(car, 4, 0, 2, table, pictures);  // other models: nothing
    EXPECT_EQ(captured(), "");
    EXPECT_EQ(car.textureSlots[18], 2u);
    EXPECT_EQ(car.textureSlots[7], 3u);
    EXPECT_EQ(car.palettes, before);
}

// Counts matches that may overlap, because each search resumes one character past the start of the
// previous match.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The names of the files opened in folder while f runs, each with the number of its opens.
template <typename F>
std::map<std::string, int> opensDuring(const std::string& folder, F f) {
    // Sets up a non-blocking inotify watch for IN_OPEN on the folder before f runs, then drains
    // the queued events. EXPECT is used rather than ASSERT because gtest's ASSERT macros only
    // compile in functions that return void.
    const int watch = inotify_init1(IN_NONBLOCK);
    EXPECT_GE(watch, 0);
    EXPECT_GE(inotify_add_watch(watch, folder.c_str(), IN_OPEN), 0);
    f();
    std::map<std::string, int> opens;
    alignas(inotify_event) char buffer[4096];
    ssize_t got;
    // With IN_NONBLOCK, read fails once the queue is empty, which ends the loop. One read can
    // return several records: each is a header followed by len bytes of name. Records with len 0
    // concern the watched folder itself and are skipped.
    while ((got = read(watch, buffer, sizeof buffer)) > 0) {
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len > 0) ++opens[event->name];
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    return opens;
}

// A car folder whose pictures are asked for again and again: set0_tex00_pal00.png for the
// library's texels and two binds' palettes, set1_tex00_pal00.png as the sibling of both binds;
// the material-1 picture and most fixed pictures are missing.
const std::string requestsObj =
    "mtllib car.mtl\no 00-00-grill\nusemtl 1\nusemtl 0\no 00-01-bonnet\nusemtl 1\nusemtl 0\n";

// Material 0's picture and its set1 sibling share texels but differ in palette. Material 1's
// picture is absent, and of the wheel pictures only wheel 1 exists. The settings file holds a
// single valid line so that readCar can finish.
void CarFolder::writeRequestsFolder() const {
    picture("set0_tex00_pal00.png", 3, 4);
    picture("set1_tex00_pal00.png", 3, 5);
    picture("set0_wheel_1.png", 6, 7);
    folder.writeText(
        "car.mtl",
        "newmtl 0\nmap_Kd set0_tex00_pal00.png\nnewmtl 1\nmap_Kd set0_tex01_pal00.png\n");
    folder.writeText("carSettings.txt", "0,\tx,\t1\n");
}

// One import reads a picture for its texels, its palette and as a sibling, and a missing one
// is asked for again and again: each request for a missing picture warns, a present one
// gives the same texels and palettes every time.
TEST_F(CarFolder, ImportWarnsForAMissingPictureOnEveryRequest) {
    writeRequestsFolder();
    const std::string& obj = requestsObj;
    capture();
    const Car car = CarFromObj::readCar(obj, folder.prefix(), "car.obj");
    const std::string out = captured();
    const std::string warning = "Warning: Failed to find file " + folder.prefix();
    // Material 1 is used by both objects, so its missing picture is asked for three times. Its
    // set1 sibling is looked up without any warning.
    EXPECT_EQ(occurrences(out, warning + "set0_tex01_pal00.png\n"), 3u);  // library, two binds
    EXPECT_EQ(occurrences(out, warning + "set1_tex01_pal00.png"), 0u);    // siblings: no warning
    EXPECT_EQ(occurrences(out, warning + "set0_wheel_0.png\n"), 2u);      // texels and palette
    EXPECT_EQ(occurrences(out, warning + "set1_wheel_0.png\n"), 1u);
    EXPECT_EQ(occurrences(out, warning + "set0_wheel_1.png"), 0u);
    EXPECT_EQ(occurrences(out, warning), 3u + 2u + 2u + 2u + 6u);  // wheels 2, 3 and the lights
    // The textures are 32 from the library plus 4 from the fixed pictures. Texture 33 comes from
    // wheel 1. Paint set 2 has no sibling of material 0's picture, so it repeats set 0's palette
    // (seed 4), while set 1 takes its own (seed 5).
    EXPECT_EQ(occurrences(out, "Palette 0 from texture: "), 4u);
    ASSERT_EQ(car.textures.size(), 36u);
    EXPECT_EQ(car.textures[0], fixture::testTexture(3));
    EXPECT_EQ(car.textures[1], Bytes(8, 0));
    EXPECT_EQ(car.textures[33], fixture::testTexture(6));
    EXPECT_EQ(car.palettes[0][0], paletteOf(4));
    EXPECT_EQ(car.palettes[1][0], paletteOf(5));
    EXPECT_EQ(car.palettes[2][0], paletteOf(4));
}

// However many requests a picture serves, the import opens it once.
TEST_F(CarFolder, EachFileOfTheFolderIsOpenedOnce) {
    writeRequestsFolder();
    capture();
    const auto opens = opensDuring(
        folder.prefix(), [&] { CarFromObj::readCar(requestsObj, folder.prefix(), "car.obj"); });
    captured();
    EXPECT_EQ(opens, (std::map<std::string, int>{{"car.mtl", 1},
                                                 {"carSettings.txt", 1},
                                                 {"set0_tex00_pal00.png", 1},
                                                 {"set1_tex00_pal00.png", 1},
                                                 {"set0_wheel_1.png", 1}}));
}

// The lines of text that begin with start, each with its line end.
std::string linesStartingWith(const std::string& text, const std::string& start) {
    // Every kept line gets a newline appended, including a final line that had none. Carriage
    // returns are not stripped.
    std::string lines;
    for (const std::string& line : platform::split(text, "\n")) {
        if (line.starts_with(start)) lines += line + "\n";
    }
    return lines;
}

// Pictures that supply one palette and hold other colours than the one the car keeps are named,
// since the game shows their texels in the kept colours; the import goes on as before.
TEST_F(CarFolder, PicturesOfOnePaletteThatDisagreeAreNamed) {
    // Sections 0 to 2 share palette 0 and section 18 has palette 2, which the wheels replace.
    const std::string obj =
        "mtllib car.mtl\no 00-00-grill\nusemtl 0\no 00-01-bonnet_l\nusemtl 1\n"
        "o 00-02-bonnet_r\nusemtl 2\no 00-18-fake_wheels\nusemtl 3\n";
    // Materials 0 to 2 name pictures of palette 0, and material 3 names one of palette 2. The set1
    // sibling of tex01 is created by only one row.
    folder.writeText(
        "car.mtl",
        "newmtl 0\nmap_Kd set0_tex00_pal00.png\nnewmtl 1\nmap_Kd set0_tex01_pal00.png\n"
        "newmtl 2\nmap_Kd set0_tex02_pal00.png\nnewmtl 3\nmap_Kd set0_tex03_pal02.png\n");
    folder.writeText("carSettings.txt", "0,\tx,\t1\n");
    const std::string tex00 = folder.path("set0_tex00_pal00.png"),
                      tex01 = folder.path("set0_tex01_pal00.png"),
                      tex02 = folder.path("set0_tex02_pal00.png"),
                      tex03 = folder.path("set0_tex03_pal02.png"),
                      wheel = folder.path("set0_wheel_0.png"),
                      set1tex01 = folder.path("set1_tex01_pal00.png");
    // Rewrites a picture through fixture::reversedPalettePng, keeping its texels but making its
    // palette disagree with the seed-1 pictures around it.
    auto reversed = [](const std::string& path, int seed) {
        fixture::writeBytes(
            path, fixture::reversedPalettePng(fixture::testTexture(seed), fixture::testPalette(1)));
    };
    // Rewrites a picture with the seed-7 palette, so its colours differ from the seed-1 palette
    // the others carry.
    auto recoloured = [](const std::string& path, int seed) {
        fixture::writeBytes(
            path, fixture::texturePng(fixture::testTexture(seed), fixture::testPalette(7)));
    };
    const std::string showOther = " will show other colours in the game\n";
    struct Row {
        std::string name;
        std::function<void()> change;
        std::string warnings;
        int keptSeed;  // of paint set 0's palette 0
    };
    // Each warning names the paint set and palette, the picture whose palette is kept, and the
    // disagreeing pictures in the order they were read. When tex02 itself is reversed, tex00 and
    // tex01 both disagree with it. keptSeed -1 skips the palette check, because a reversed palette
    // is not any paletteOf(seed).
    const Row rows[] = {
        {"pictures that agree", [] {}, "", 1},
        {"one picture re-saved with its palette reversed", [&] { reversed(tex01, 1); },
         "Warning: Paint set 0 palette 0 is kept from " + tex02 + "; " + tex01 + showOther, 1},
        {"the last one re-saved so", [&] { reversed(tex02, 2); },
         "Warning: Paint set 0 palette 0 is kept from " + tex02 + "; " + tex00 + ", " + tex01 +
             showOther,
         -1},
        {"a recoloured picture read before the one kept", [&] { recoloured(tex00, 0); },
         "Warning: Paint set 0 palette 0 is kept from " + tex02 + "; " + tex00 + showOther, 1},
        {"a recoloured picture of the palette the wheels replace", [&] { recoloured(tex03, 3); },
         "Warning: Paint set 0 palette 2 is kept from " + wheel + "; " + tex03 + showOther, 1},
        {"a sibling of paint set 1 that later binds override", [&] { reversed(set1tex01, 1); },
         "Warning: Paint set 1 palette 0 is kept from " + tex02 + "; " + set1tex01 + showOther, 1},
    };
    // Every row starts from the same folder: all pictures agree on palette seed 1 and the set1
    // sibling is removed. Without this, one row's change would leak into the next row, since the
    // rows share one folder.
    for (const Row& row : rows) {
        for (int t = 0; t < 3; ++t)
            picture("set0_tex0" + std::to_string(t) + "_pal00.png", t, 1);
        picture("set0_tex03_pal02.png", 3, 1);
        picture("set0_wheel_0.png", 4, 1);
        std::remove(set1tex01.c_str());
        row.change();
        capture();
        const Car car = CarFromObj::readCar(obj, folder.prefix(), "car.obj");
        const std::string out = captured();
        EXPECT_EQ(linesStartingWith(out, "Warning: Paint"), row.warnings) << row.name;
        // The concatenation must match exactly, so every Failed warning has to come before every
        // Paint warning.
        EXPECT_EQ(linesStartingWith(out, "Warning: "),
                  linesStartingWith(out, "Warning: Failed") + row.warnings)
            << row.name << ": the warnings follow the pictures\n"
            << out;
        if (row.keptSeed >= 0) {
            EXPECT_EQ(car.palettes[0][0], paletteOf(row.keptSeed)) << row.name;
        }
    }
}

// A missing picture gives an 8-byte placeholder, which the encoder takes anywhere but as the
// last texture; refused there, the report names the picture that is missing.
TEST_F(CarFolder, AMissingPictureTheEncoderRefusesIsNamed) {
    // The object has one triangle and no mtllib line, so the textures come only from the fixed
    // pictures: four, as checked below.
    folder.writeText("car.obj",
                     "o 00-00-grill\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/1 3/1\n");
    folder.writeText("carSettings.txt", "0,\tx,\t1\n");
    struct Row {
        std::vector<int> wheels;  // the wheel pictures there
        std::string message;      // empty: the car is encoded
    };
    const Row rows[] = {
        {{0, 1, 2},
         "The last texture (3) is 8 bytes; the last texture must be 1520 bytes; texture 3 stands "
         "in for the missing picture " +
             folder.path("set0_wheel_3.png")},
        {{},
         "The last texture (3) is 8 bytes; the last texture must be 1520 bytes; texture 3 "
         "stands in for the missing picture " +
             folder.path("set0_wheel_3.png")},
        {{3}, ""},
    };
    for (const Row& row : rows) {
        // Clears the wheel pictures from the previous row. std::remove on a file that is not there
        // simply fails, which is harmless here.
        for (int i = 0; i < 4; ++i)
            std::remove(folder.path("set0_wheel_" + std::to_string(i) + ".png").c_str());
        for (const int i : row.wheels)
            picture("set0_wheel_" + std::to_string(i) + ".png", i, 1);
        capture();
        // The first two rows lack wheel 3, which is the last texture, so encoding throws with the
        // missing path. In the third row wheels 0 to 2 are placeholders, which the encoder accepts
        // because none of them is last.
        try {
            const Car car = CarFromObj::convert(folder.path("car.obj"));
            captured();
            EXPECT_EQ(row.message, "") << "no error";
            EXPECT_EQ(car.textures.size(), 4u);
        } catch (const ksr::Error& e) {
            captured();
            EXPECT_EQ(e.what(), row.message);
            // e.file() names the source file that raised the error, which ties the refusal to the
            // encoder rather than to the import.
            EXPECT_TRUE(std::string(e.file()).ends_with("ksr/carToBinaries.cpp")) << e.file();
        }
    }
}

// set0_tex03_pal01.png is exactly 20 characters long, so the set digit sits at a fixed offset from
// the end. A name that is too short, such as a/b.png, gives an empty string.
TEST(SiblingPicture, ReplacesTheFourCharactersTwentyFromTheEnd) {
    EXPECT_EQ(ksr::carFolder::siblingPicture("out/car01/set0_tex03_pal01.png", 1),
              "out/car01/set1_tex03_pal01.png");
    EXPECT_EQ(ksr::carFolder::siblingPicture("set0_tex03_pal01.png", 2), "set2_tex03_pal01.png");
    EXPECT_EQ(ksr::carFolder::siblingPicture("a/b.png", 1), "");
}

// loadFixedPictures adds four textures after the two already present, so slots 30 to 33 get
// indices 2 to 5. Wheel 1 gives real texels, while wheels 2 and 3 are missing and become
// placeholders. Each paint set takes palette 2 from its own wheel-0 picture.
TEST_F(CarFolder, FixedPictures) {
    picture("set0_wheel_0.png", 10, 10);
    picture("set1_wheel_0.png", 10, 11);
    picture("set2_wheel_0.png", 10, 12);
    picture("set0_wheel_1.png", 11, 13);
    picture("set0_tex04_pal05.png", 4, 20);
    picture("set1_tex04_pal05.png", 4, 21);  // no set-2 picture of palette 5
    for (int s = 0; s < 3; ++s)
        picture("set" + std::to_string(s) + "_tex07_pal07.png", 7, 30 + s);
    Car car;
    car.textureSlots.assign(34, 0);
    // Slots 19 and 21 point at materials 4 and 7, whose pictures are expected to supply palettes 5
    // and 7 in each paint set.
    car.textureSlots[19] = 4;
    car.textureSlots[21] = 7;
    car.textures = {Bytes(8, 0), Bytes(8, 0)};
    car.palettes[2][5] = filled(0x5555);
    capture();
    CarFromObj::loadFixedPictures(car, folder.prefix(), pictures);
    const std::string out = captured();
    ASSERT_EQ(car.textures.size(), 6u);
    EXPECT_EQ(car.textures[2], fixture::testTexture(10));
    EXPECT_EQ(car.textures[3], fixture::testTexture(11));
    EXPECT_EQ(car.textures[4], Bytes(8, 0));
    EXPECT_EQ(car.textures[5], Bytes(8, 0));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(car.textureSlots[30 + i], 2u + i);
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(car.palettes[s][2], paletteOf(10 + s)) << s;
        EXPECT_EQ(car.palettes[s][7], paletteOf(30 + s)) << s;
    }
    // Unlike bindMaterial, a missing set2 sibling here warns and leaves palette 5 of set 2 holding
    // its 0x5555 marker, instead of copying set 0's palette.
    EXPECT_EQ(car.palettes[0][5], paletteOf(20));
    EXPECT_EQ(car.palettes[1][5], paletteOf(21));
    EXPECT_EQ(car.palettes[2][5], filled(0x5555));
    EXPECT_NE(out.find("Warning: Failed to find file " + folder.path("set2_tex04_pal05.png")),
              std::string::npos);
    // After the load, modelPaletteIndex is expected to hold 0 to 7 in order.
    EXPECT_EQ(car.modelPaletteIndex, (std::array<std::int32_t, 8>{0, 1, 2, 3, 4, 5, 6, 7}));
}

}  // namespace

// For texture numbers 0 and 99, partPicture gives names of exactly partPictureLength characters.
// siblingPicture of such a name then matches partPicture for the other set, so the fixed-offset
// swap holds for one- and two-digit texture numbers.
TEST(SiblingPicture, CountsBackThePartPictureNamesOfTexturesBelow100) {
    for (std::uint32_t texture : {0u, 99u}) {
        const std::string name = ksr::carFolder::partPicture(2, texture, 7);
        EXPECT_EQ(name.size(), ksr::carFolder::partPictureLength) << name;
        EXPECT_EQ(ksr::carFolder::siblingPicture("car/" + name, 1),
                  "car/" + ksr::carFolder::partPicture(1, texture, 7));
    }
}
