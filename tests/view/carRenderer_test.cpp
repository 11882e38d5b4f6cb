/*
 * Tests CarRenderer on fixture blocks. CarPixels sets up a 31-entry car through setupDrawing,
 * draws it into the 200 x 200 test framebuffer and reads pixels back to check entry, palette,
 * transparency and texture wrap. CarValues builds a renderer directly on a 28-entry car and checks
 * decoded vertices and pixels, the keys '1' to '4' with their printed output, and the model-table
 * length. DamagedCar rewrites single words and expects set-up to fail, naming the piece, its
 * offset and the block size.
 */
#include "view/carRenderer.h"

#include <gtest/gtest.h>

#include <glm/ext/matrix_clip_space.hpp>

#include "carFixture.h"
#include "glTestContext.h"
#include "ksr/car.h"
#include "support/errorOf.h"
#include "support/romBuilder.h"
#include "view/camera.h"
#include "view/gl.h"

namespace {

using namespace viewtest;

// One unit is one pixel of the 200 x 200 test framebuffer; (0, 0) is its centre.
Camera pixelCamera() {
    // The orthographic box of ±100 on every axis replaces the perspective, and pixel rows count
    // from the bottom, so world (-75, 50) is pixel (25, 150).
    Camera camera(0.785f, 1.0f, 100.0f, 50000.0f);
    camera.projection = glm::ortho(-100.0f, 100.0f, -100.0f, 100.0f, -100.0f, 100.0f);
    return camera;
}

Rgba rgba(std::uint16_t colour) {
    // Integer scaling of a 5-bit channel: 31 gives 255 and 16 gives 131.
    auto channel = [](int five) { return five * 255 / 31; };
    return {channel(colour >> 11), channel((colour >> 6) & 31), channel((colour >> 1) & 31),
            (colour & 1) ? 255 : 0};
}

constexpr std::uint16_t colourList[] = {red, green, blue, yellow, cyan, magenta};
// Colour k (1-3) of palette p; colour 0 is opaque white, never shown.
std::uint16_t colourOf(int palette, int k) {
    // E.g. colourOf(0, 1) is red, colourOf(1, 1) green and colourOf(2, 3) cyan.
    return colourList[(palette + k - 1) % 6];
}

void fillPalettes(FixtureCar& car) {
    for (int p = 0; p < 8; ++p) {
        car.setColour(p, 0, white);
        for (int k = 1; k <= 3; ++k)
            car.setColour(p, k, colourOf(p, k));
    }
}

// Texture 0: texel 1 in the left half, 2 in the right. Texture 1: texel 3 in the top half,
// 0 (transparent) below.
Bytes columnsTexture() {
    // x runs over texels 0 to 79, so columns below 40 read texel 1 and the rest texel 2.
    return texture([](int x, int) { return x < 40 ? 1 : 2; });
}
Bytes topHalfTexture() {
    return texture([](int, int y) { return y < 19 ? 3 : 0; });
}

// Entries 0-30; 0 (palette 0) and 3 (palette 1) top left and top right, 18 (palette 2, with
// the half-transparent texture) bottom left; 28, 29 and 30 bottom right with u from -80 to 0,
// where clamping and mirroring differ. Every other entry has no polygons. Slot 29, which no
// entry shows, has the other texture, so an entry that took it would show.
FixtureCar pixelFixture() {
    FixtureCar car;
    car.textures = {columnsTexture(), topHalfTexture()};
    car.slotTexture.assign(31, 0);
    car.slotTexture[18] = 1;
    car.slotTexture[29] = 1;
    car.entries.assign(31, {});
    car.entries[0] = {car.quad(-90, 10, -10, 90, 0, 0, 80, 38)};
    car.entries[3] = {car.quad(10, 10, 90, 90, 0, 0, 80, 38)};
    car.entries[18] = {car.quad(-90, -90, -10, -10, 0, 0, 80, 38)};
    for (int e : {28, 29, 30})
        car.entries[e] = {car.quad(10, -90, 90, -10, -80, 0, 0, 38)};
    fillPalettes(car);
    return car;
}

class CarPixels : public testing::Test {
protected:
    // Members are initialised in declaration order, so fixture exists before blocks reads it, and
    // blocks before car copies it.
    CarPixels() : blocks(buildBlocks(fixture)), car(makeCar(blocks, fixture.paintSet0)) {
        car.setupDrawing(factory);
    }
    // Relies on setupDrawing having put a CarRenderer behind car.renderer.
    ksr::CarRenderer& renderer() { return static_cast<ksr::CarRenderer&>(*car.renderer); }
    void frame(std::vector<char> keys = {}) {
        // Clearing first makes any pixel no quad covers read clearColour.
        gl.clear();
        car.draw(camera, keys);
    }
    void expectPixel(int x, int y, const Rgba& expected) {
        auto actual = gl.pixel(x, y);
        EXPECT_TRUE(near(actual, expected))
            << "at (" << x << ", " << y << "): " << text(actual) << ", expected " << text(expected);
    }

    GlTestContext gl;
    platform::Gl factory{gl.sharedLogger()};
    Camera camera = pixelCamera();
    FixtureCar fixture = pixelFixture();
    FixtureBlocks blocks;
    ksr::Car car;
};

TEST_F(CarPixels, AllPartsViewShowsEachPartWithItsDefaultPalette) {
    frame();
    expectPixel(100, 195, clearColour);
    // Pixel (25, 150) is world x -75, u 15 of entry 0's 0 to 80, so texel 1; x 75 is u 65, texel
    // 2.
    expectPixel(25, 150, rgba(colourOf(0, 1)));  // part 0, palette 0
    expectPixel(75, 150, rgba(colourOf(0, 2)));
    expectPixel(125, 150, rgba(colourOf(1, 1)));  // part 3, palette 1
    expectPixel(175, 150, rgba(colourOf(1, 2)));
    // World y -25 is v ≈ 7 of 38, within the texel-3 top half; pixel row 25 is v ≈ 31, where texel
    // 0 lies.
    expectPixel(50, 75, rgba(colourOf(2, 3)));  // part 18, palette 2
    expectPixel(50, 25, clearColour);           // its texels 0
    expectPixel(150, 50, clearColour);          // entries from 26 on are not parts
}

TEST_F(CarPixels, SingleEntryViewShowsOnlyThatEntry) {
    frame({'2'});
    // From the all-parts view, model -1, key '2' steps to entry 0.
    EXPECT_EQ(renderer().currentModel(), 0);
    expectPixel(25, 150, rgba(colourOf(0, 1)));
    expectPixel(75, 150, rgba(colourOf(0, 2)));
    expectPixel(125, 150, clearColour);
    expectPixel(50, 75, clearColour);
}

TEST_F(CarPixels, ChosenPaletteColoursTheEntry) {
    // This frame selects entry 0 and palette 0, so the next '4' moves to palette 1.
    frame({'2', '4'});
    frame({'4'});
    EXPECT_EQ(renderer().currentPalette(), 1);
    expectPixel(25, 150, rgba(colourOf(1, 1)));
    expectPixel(75, 150, rgba(colourOf(1, 2)));
    frame({'3'});  // back to palette 0
    expectPixel(25, 150, rgba(colourOf(0, 1)));
}

TEST_F(CarPixels, TexelZeroIsTransparentWhateverColourZeroHolds) {
    // Entry 18 shown alone keeps palette 2, and its texel-0 half stays clear although colour 0 is
    // opaque white.
    renderer().setModel(18);
    frame();
    expectPixel(50, 75, rgba(colourOf(2, 3)));
    expectPixel(50, 25, clearColour);
}

TEST_F(CarPixels, EntriesFromTwentyNineAreMirroredOthersClamped) {
    renderer().setModel(28);  // clamped: every u below 0 takes texel column 0
    frame();
    // Pixels 120 and 180 are u -70 and -10, both below 0, so both clamp to column 0 and show
    // colour 1 of palette 3.
    expectPixel(120, 50, rgba(colourOf(3, 1)));
    expectPixel(180, 50, rgba(colourOf(3, 1)));
    GLint wrap = 0;
    // The wrap mode is read from whichever texture the renderer holds now, so that texture is
    // bound first.
    glBindTexture(GL_TEXTURE_2D, renderer().textureId());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);

    for (int entry : {29, 30}) {
        renderer().setModel(entry);  // slot 30, palette 2, mirrored: u -0.875 reads 0.875
        frame();
        expectPixel(120, 50, rgba(colourOf(2, 2)));
        // Pixel 180 is u -10, -0.125 of the width, mirrored to 0.125 and column 10, so texel 1 of
        // the left half.
        expectPixel(180, 50, rgba(colourOf(2, 1)));
        glBindTexture(GL_TEXTURE_2D, renderer().textureId());
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap);
        EXPECT_EQ(wrap, GL_MIRRORED_REPEAT);
    }
}

TEST_F(CarPixels, WireframeDrawsBackFacesAsLines) {
    // Seen from behind, every quad is a back face: culled when filled.
    camera.view = glm::scale(glm::mat4(1.0f), glm::vec3(-1.0f, 1.0f, 1.0f));
    frame();
    expectPixel(175, 150, clearColour);
    // These GL settings stay in force for the following frame.
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glDisable(GL_CULL_FACE);
    frame();
    expectPixel(150, 150, clearColour);  // inside the quad
    bool edge = false;
    // Any pixel in rows 85 to 95 at x 150 that is off clearColour by more than 8 counts as the
    // drawn edge.
    for (int y = 85; y <= 95; ++y)
        edge = edge || !near(gl.pixel(150, y), clearColour, 8);
    EXPECT_TRUE(edge) << "no line on the quad's top edge";
}

TEST_F(CarPixels, TexturesArePlacedIntoTheCarsModelBlock) {
    for (std::size_t j = 0; j < fixture.textures.size(); ++j) {
        // buildBlocks leaves the texture area zero, so matching bytes can only come from the
        // set-up run in the constructor.
        auto at = car.modelBinary.begin() + blocks.textureAddress[j];
        EXPECT_TRUE(std::equal(fixture.textures[j].begin(), fixture.textures[j].end(), at)) << j;
    }
}

TEST_F(CarPixels, ReplacedTextureIsFreed) {
    frame({'2'});
    auto old = renderer().textureId();
    // Changing palette rebuilds the texture; the previous GL name must no longer be a texture.
    frame({'4'});
    EXPECT_NE(renderer().textureId(), old);
    EXPECT_FALSE(glIsTexture(old));
    EXPECT_TRUE(glIsTexture(renderer().textureId()));
}

// Small blocks for the decoded values, the keys and the damaged-input checks: 28 entries,
// of which 0 is a quad, 1 a triangle, 27 a quad and the rest empty.
FixtureCar valuesFixture() {
    FixtureCar car;
    // Stored (a, b, c) = (z, x, y), so {10, -20, 30} is the point (-20, 30, 10).
    car.vertices = {{10, -20, 30}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    FixturePolygon quad;
    quad.vertexIndex = {0, 1, 2, 3};
    // u -1 and v 76 lie outside 0..80 and 0..38; the vertex test expects -1/80 and 76/38 from
    // them.
    quad.uv = {{{-1, 76}, {2, 3}, {4, 5}, {6, 7}}};
    FixturePolygon triangle;
    triangle.vertexIndex = {3, 2, 1, 0xFFFF};
    car.entries.assign(28, {});
    car.entries[0] = {quad};
    car.entries[1] = {triangle};
    car.entries[27] = {quad};
    // Row 0 starts with the texels 1, 0, 2.
    auto first = texture([](int x, int y) {
        return y == 0 && x < 3 ? std::array{1, 0, 2}[x] : (x + y) % 4;
    });
    car.textures = {first, topHalfTexture()};
    // 34 slots for 28 entries; slot 3 takes the second texture.
    car.slotTexture.assign(34, 0);
    car.slotTexture[3] = 1;
    fillPalettes(car);
    // Big-endian, high byte first, the same red that fillPalettes already stored there.
    fixture::putU16(car.paintSet0, 2, 0xF801);  // palette 0, colour 1: bytes F8 01
    return car;
}

class CarValues : public testing::Test {
protected:
    // Replaces car with one built from the given blocks and paint set, then constructs the
    // renderer on it with the context's logger; the damage checks fail during this construction.
    std::unique_ptr<ksr::CarRenderer> make(const FixtureBlocks& damaged, const Bytes& paintSet) {
        car = makeCar(damaged, paintSet);
        return std::make_unique<ksr::CarRenderer>(car, gl.logger());
    }
    std::unique_ptr<ksr::CarRenderer> make() {
        blocks = buildBlocks(fixture);
        return make(blocks, fixture.paintSet0);
    }
    std::string keysOutput(ksr::CarRenderer& renderer, std::vector<char> keys) {
        // Captures stdout around a single draw, so only that call's printing is compared.
        testing::internal::CaptureStdout();
        renderer.draw(camera, keys);
        return testing::internal::GetCapturedStdout();
    }

    GlTestContext gl;
    Camera camera = pixelCamera();
    FixtureCar fixture = valuesFixture();
    FixtureBlocks blocks;
    ksr::Car car;
};

TEST_F(CarValues, VerticesReorderTheStoredComponentsAndScaleTexels) {
    auto renderer = make();
    const auto& v = renderer->partVertices(0);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].position, glm::ivec3(-20, 30, 10));
    // u -1 over 80 texels is -0.0125; v 76 over 38 rows is 2.0.
    EXPECT_FLOAT_EQ(v[0].vertexUV.x, -0.0125f);
    EXPECT_FLOAT_EQ(v[0].vertexUV.y, 2.0f);
    // Corners 0 1 2 then 0 2 3.
    std::vector<glm::ivec3> order;
    for (const auto& vertex : v)
        order.push_back(vertex.position);
    EXPECT_EQ(order,
              (std::vector<glm::ivec3>{
                  {-20, 30, 10}, {2, 3, 1}, {5, 6, 4}, {-20, 30, 10}, {5, 6, 4}, {8, 9, 7}}));
    ASSERT_EQ(renderer->partVertices(1).size(), 3u);
    // The triangle's first index is 3, stored {7, 8, 9}, so position (8, 9, 7); its 0xFFFF fourth
    // index adds no second triangle.
    EXPECT_EQ(renderer->partVertices(1)[0].position, glm::ivec3(8, 9, 7));
    EXPECT_TRUE(renderer->partVertices(2).empty());
}

TEST_F(CarValues, PixelsTakeThePaletteColoursWithTexelZeroTransparent) {
    auto renderer = make();
    const auto& pixels = renderer->partPixels(0);
    // One 16-bit colour per texel: 80 × 38 = 3040.
    ASSERT_EQ(pixels.size(), 80u * 38u);
    EXPECT_EQ(pixels[0], 0xF801);  // texel byte 0x10: colour 1, then transparent
    EXPECT_EQ(pixels[1], 0);
    EXPECT_EQ(pixels[2], colourOf(0, 2));
    EXPECT_TRUE(renderer->partPixels(3).empty());  // no polygons: no contents
}

TEST_F(CarValues, KeysOneAndTwoCycleThroughTheEntries) {
    auto renderer = make();
    // Entries 0 to 27 come before the zero word in slot 28.
    EXPECT_EQ(renderer->modelCount(), 28);
    renderer->draw(camera, {'2'});
    EXPECT_EQ(renderer->currentModel(), 0);
    // '1' from entry 0 steps back to -1; from -1 it wraps to the last entry, 27.
    renderer->draw(camera, {'1'});
    EXPECT_EQ(renderer->currentModel(), -1);
    renderer->draw(camera, {'1'});
    EXPECT_EQ(renderer->currentModel(), 27);
    EXPECT_EQ(renderer->vertices().size(), 6u);
    // '2' from the last entry passes the end back to -1.
    renderer->draw(camera, {'2'});
    EXPECT_EQ(renderer->currentModel(), -1);
    renderer->draw(camera, {'1', '2'});  // in order: to 27, then past the end
    EXPECT_EQ(renderer->currentModel(), -1);
}

TEST_F(CarValues, NinePressesOfFourCycleBackToNoPalette) {
    auto renderer = make();
    std::string expected;
    for (int press = 0; press < 9; ++press) {
        renderer->draw(camera, {'4'});
        // From -1, the n-th press selects palette n - 1 up to 7, and the ninth returns to -1; '3'
        // from -1 wraps to 7.
        EXPECT_EQ(renderer->currentPalette(), press < 8 ? press : -1);
    }
    renderer->draw(camera, {'3'});
    EXPECT_EQ(renderer->currentPalette(), 7);
}

TEST_F(CarValues, KeyFourPrintsTheModelAndPalette) {
    auto renderer = make();
    // Values print as two hex digits, so -1 shows all eight digits of its 32-bit form.
    EXPECT_EQ(keysOutput(*renderer, {'4'}), "Model:FFFFFFFF palette:00\n");
    renderer->setModel(5);
    renderer->draw(camera, {'3'});  // back to -1
    // Entry 5 has no polygons, so the note comes before the line.
    EXPECT_EQ(keysOutput(*renderer, {'4'}),
              "NOTE: Too few vertices defined to draw anything\nModel:05 palette:00\n");
    // Six presses take palette 0 to 6, so the next two give 7 and then -1.
    for (int press = 0; press < 6; ++press)
        renderer->draw(camera, {'4'});
    renderer->setModel(0);
    EXPECT_EQ(keysOutput(*renderer, {'4'}), "Model:00 palette:07\n");
    EXPECT_EQ(keysOutput(*renderer, {'4'}), "Model:00 palette:FFFFFFFF\n");
}

TEST_F(CarValues, PaletteChosenInTheAllPartsViewAppliesToTheNextEntry) {
    auto renderer = make();
    for (int press = 0; press < 3; ++press)
        renderer->draw(camera, {'4'});                      // palette 2
    EXPECT_EQ(renderer->partPixels(0)[2], colourOf(0, 2));  // parts keep their default
    renderer->draw(camera, {'2'});
    EXPECT_EQ(renderer->currentPalette(), 2);
    // Stepping to entry 0 keeps palette 2, so texel 2 of row 0 now reads colour 2 of palette 2.
    EXPECT_EQ(renderer->pixels()[2], colourOf(2, 2));
}

TEST_F(CarValues, EmptyEntryPrintsTheNoteAndDrawsNothing) {
    auto renderer = make();
    renderer->draw(camera, {'2'});
    // Entry 1 is the triangle, so only the step on to empty entry 2 prints the note, once.
    EXPECT_EQ(keysOutput(*renderer, {'2', '2'}),
              "NOTE: Too few vertices defined to draw anything\n");
    EXPECT_EQ(renderer->currentModel(), 2);
    EXPECT_TRUE(renderer->vertices().empty());
    EXPECT_TRUE(renderer->pixels().empty());
}

TEST_F(CarValues, ZeroEntriesLeaveTheAllPartsView) {
    blocks = buildBlocks(fixture);
    // A zero word in slot 0 ends the table at once, leaving no entries, so both keys stay at -1.
    fixture::putU32(blocks.model, 244, 0);
    auto renderer = make(blocks, fixture.paintSet0);
    EXPECT_EQ(renderer->modelCount(), 0);
    renderer->draw(camera, {'1'});
    EXPECT_EQ(renderer->currentModel(), -1);
    renderer->draw(camera, {'2'});
    EXPECT_EQ(renderer->currentModel(), -1);
    EXPECT_TRUE(renderer->partVertices(0).empty());
}

TEST_F(CarValues, PartsPastTheEndOfAShorterTableAreEmpty) {
    blocks = buildBlocks(fixture);
    fixture::putU32(blocks.model, 244 + 16 * 10, 0);
    // Slot 10 ends the table, so later slots are not read, though slot 11 would point far past the
    // block.
    fixture::putU32(blocks.model, 244 + 16 * 11, 0xFFFFFF0);  // after the end: never read
    auto renderer = make(blocks, fixture.paintSet0);
    EXPECT_EQ(renderer->modelCount(), 10);
    EXPECT_TRUE(renderer->partVertices(11).empty());
    EXPECT_TRUE(renderer->partPixels(11).empty());
}

TEST_F(CarValues, AllFortyTwoSlotsUsedWithTheEndWordZero) {
    blocks = buildBlocks(fixture);
    for (int slot = 28; slot < 42; ++slot) {
        // Slots 28 to 41 reuse entry 2's descriptor; the word after slot 41 stays zero.
        fixture::putU32(blocks.model, 244 + 16 * slot, blocks.descriptor[2]);
    }
    auto renderer = make(blocks, fixture.paintSet0);
    EXPECT_EQ(renderer->modelCount(), 42);
}

struct Damage {
    const char* name;
    // Changes the blocks or paint set in place before the renderer is built.
    void (*apply)(FixtureBlocks& blocks, Bytes& paintSet);
    const char* message;
};

class DamagedCar : public CarValues, public testing::WithParamInterface<Damage> {};

TEST_P(DamagedCar, FailsAtSetUpWithAClearMessage) {
    blocks = buildBlocks(fixture);
    auto paintSet = fixture.paintSet0;
    GetParam().apply(blocks, paintSet);
    EXPECT_EQ(fixture::errorOf([&] { make(blocks, paintSet); }), GetParam().message);
}

std::uint32_t displayListOf(const FixtureBlocks& b, int texture) {
    // Texture 0's display list holds its image address in its second word.
    return fixture::getU32(b.model, b.displayListTable + 4 * texture);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, DamagedCar,
    testing::Values(
        Damage{"ShortHeader", [](FixtureBlocks& b, Bytes&) { b.model.resize(100); },
               "Display-list table offset: 4 bytes at 0xb4 (180) reach outside the model block "
               "of 100 bytes"},
        Damage{"DisplayListTableOutside",
               [](FixtureBlocks& b, Bytes&) { fixture::putU32(b.model, 180, 0x7FFFFFF0); },
               "Display list of texture 0: 4 bytes at 0x7ffffff0 (2147483632) reach outside the "
               "model block of 5888 bytes"},
        Damage{"ShortTextureBlock", [](FixtureBlocks& b, Bytes&) { b.textures.resize(2000); },
               "Texture 1: 1520 bytes at 0x5f0 (1520) reach outside the texture block of 2000 "
               "bytes"},
        Damage{"TexturePlacedOutside",
               [](FixtureBlocks& b, Bytes&) {
                   // In a model block of 5888 bytes, 1520 bytes from 5800 run past the end.
                   fixture::putU32(b.model, displayListOf(b, 0) + 4, 5800);
               },
               "Place of texture 0: 1520 bytes at 0x16a8 (5800) reach outside the model block of "
               "5888 bytes"},
        Damage{"VertexIndexOutside",
               [](FixtureBlocks& b, Bytes&) {
                   // The descriptor's third word is the polygon array; + 10 is polygon 0's second
                   // vertex index, after two words and one index.
                   auto polygons = fixture::getU32(b.model, b.descriptor[0] + 8);
                   // At 6 bytes per vertex from the array at 4424, vertex 0x7000 = 28672 starts at
                   // 4424 + 172032 = 176456.
                   fixture::putU16(b.model, polygons + 10, 0x7000);
               },
               "Vertex 28672 of polygon 0 of model-table entry 0: 6 bytes at 0x2b148 (176456) "
               "reach outside the model block of 5888 bytes"},
        Damage{"VertexIndexOutsideInAnEntryShownOnlyAlone",
               [](FixtureBlocks& b, Bytes&) {
                   auto polygons = fixture::getU32(b.model, b.descriptor[27] + 8);
                   // + 14 is the fourth index; entry 27 is checked at set-up too.
                   fixture::putU16(b.model, polygons + 14, 0x7000);
               },
               "Vertex 28672 of polygon 0 of model-table entry 27: 6 bytes at 0x2b148 (176456) "
               "reach outside the model block of 5888 bytes"},
        Damage{"PolygonCountTooLarge",
               [](FixtureBlocks& b, Bytes&) {
                   // The fourth descriptor word is the polygon count; 2^24 polygons of 32 bytes
                   // make 536870912 bytes from entry 1's array at 4528.
                   fixture::putU32(b.model, b.descriptor[1] + 12, 0x01000000);
               },
               "Polygon array of 16777216 polygons of model-table entry 1: 536870912 bytes at "
               "0x11b0 (4528) reach outside the model block of 5888 bytes"},
        Damage{"DescriptorOutside",
               [](FixtureBlocks& b, Bytes&) { fixture::putU32(b.model, 244 + 16 * 4, 0x00100000); },
               "Model descriptor of model-table entry 4: 4 bytes at 0x100000 (1048576) reach "
               "outside the model block of 5888 bytes"},
        Damage{"ImageOutside",
               [](FixtureBlocks& b, Bytes&) {
                   // A display list in the unread palette area whose image lies far away.
                   fixture::putU32(b.model, 924, 0xFFFFFF00);
                   // Slot 0 now names a display list at 920, whose second word, at 924, is the
                   // image address.
                   fixture::putU32(b.model, b.slotTable, 920);
               },
               "Image of texture slot 0: 1520 bytes at 0xffffff00 (4294967040) reach outside the "
               "model block of 5888 bytes"},
        Damage{"NoEndWithinTheModelTable",
               [](FixtureBlocks& b, Bytes&) {
                   // Slot 42 is the word at 916 (0x394); it now holds entry 2's descriptor 0x1200
                   // instead of zero.
                   for (int slot = 28; slot <= 42; ++slot) {
                       fixture::putU32(b.model, 244 + 16 * slot, b.descriptor[2]);
                   }
               },
               "The model table has no end within its 42 slots (word at 0x394 is 0x1200)"},
        Damage{"ShortPaintSet", [](FixtureBlocks&, Bytes& p) { p.resize(64); },
               "Paint set 0 holds 64 bytes; 8 palettes need 256"}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
