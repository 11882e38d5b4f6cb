/*
 * Shows a car from its model block, reading every offset and count with a bounds check first. The
 * constructor's order matters. Textures are copied into the block, and the model table is counted.
 * Every entry is decoded once, and the 26 parts are uploaded: each step reads what the step before
 * it wrote or counted. During display, draw takes the frame's keys and may rebuild and re-upload
 * the selected entry. It then draws either all parts or that entry.
 */
#include "view/carRenderer.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include <fmt/format.h>

#include "base/blockReader.h"
#include "ksr/car.h"
#include "ksr/modelBlock.h"
#include "view/camera.h"

namespace ksr {

namespace {

// Both shader stages share one source, split by VERTEX_SHADER and FRAGMENT_SHADER. Positions
// arrive as integers and become floats before the matrix applies. The output colour, alpha
// included, is the texel itself.
constexpr const char* carProgramSource = R"(#version 330 core
#if VERTEX_SHADER
in ivec3 position;
in vec2 vertexUV;
out vec2 UV;
uniform mat4 mvpMatrix;
void main() {
    gl_Position = mvpMatrix * vec4(vec3(position), 1.0);
    UV = vertexUV;
}
#endif
#if FRAGMENT_SHADER
in vec2 UV;
out vec4 color;
uniform sampler2D textureSampler;
void main() {
    color = texture(textureSampler, UV);
}
#endif
)";

namespace mb = modelBlock;
namespace dl = modelBlock::displayList;
namespace md = modelBlock::descriptor;
namespace mp = modelBlock::polygon;

// Every slot's image is read as a whole body texture, whatever its display list says.
constexpr std::int64_t imageBytes = textureBytes;
constexpr std::int64_t paintSetBytes = mb::paletteAreaBytes;

// Offsets and counts come from the game data; nothing is read or written before its whole
// extent is known to lie inside its block.
template <class What>
void requireInside(const BlockReader& block, const char* blockName, std::int64_t offset,
                   std::int64_t size, What&& what) {
    // The message lambda runs only on failure and shows the offset in hex and decimal, so a
    // passing check formats nothing.
    block.require(offset, size, 1, [&] {
        return fmt::format("{}: {} bytes at 0x{:x} ({}) reach outside the {} of {} bytes", what(),
                           size, offset, offset, blockName, block.size());
    });
}

// The 4 bytes are checked before the read, so a word past the block fails with the caller's name
// for it.
template <class What>
std::uint32_t wordAt(const BlockReader& model, std::int64_t offset, What&& what) {
    requireInside(model, "model block", offset, 4, what);
    return model.u32(offset);
}

// A word with its top bit set reads as negative, so 0xFFFFFFFF gives -1; callers treat such words
// like zero.
std::int32_t signedWord(std::uint32_t word) {
    return static_cast<std::int32_t>(word);
}

// Entry 3 lies 3 slots past modelTableAt; 64-bit arithmetic keeps a large entry from overflowing.
std::int64_t entryAt(std::int32_t entry) {
    return mb::modelTableAt + mb::slotBytes * std::int64_t{entry};
}

std::span<const std::byte> bytesOf(const std::vector<CarRenderer::Vertex>& vertices) {
    return std::as_bytes(std::span(vertices));
}

}  // namespace

// program_ is created in the initializer list because the vertex layout in the body is built from
// it.
CarRenderer::CarRenderer(Car& car, spdlog::logger& logger)
    : program_(createProgram(logger)), logger_(logger), modelBinary_(car.modelBinary), car_(car) {
    vertexLayout_ = std::make_unique<VertexLayout>(makeVertexLayout(*program_));
    insertTextures(car_.texturesBinary);
    countModels();
    checkEntries();
    setupParts();
}

VertexLayout CarRenderer::makeVertexLayout(const platform::Program& program) {
    return VertexLayout(program,
                        {VertexLayout::field<glm::ivec3>("position", offsetof(Vertex, position)),
                         VertexLayout::field<glm::vec2>("vertexUV", offsetof(Vertex, vertexUV))},
                        static_cast<GLsizei>(sizeof(Vertex)));
}

std::unique_ptr<platform::Program> CarRenderer::createProgram(spdlog::logger& logger) {
    return std::make_unique<platform::Program>(logger, carProgramSource);
}

// Texture i goes to the address in its own display list, and its length comes from that list's
// load word.
void CarRenderer::insertTextures(ByteView textures) {
    const BlockReader model(modelBinary_);
    auto list = wordAt(model, mb::displayListTableAt, [] { return "Display-list table offset"; });
    auto count = signedWord(wordAt(model, mb::textureCountAt, [] { return "Texture count"; }));
    struct Copy {
        std::int64_t source, dest, length;
    };
    // All checks run before any copy, so a bad texture fails with the model block still unchanged.
    std::vector<Copy> copies;
    std::int64_t source = 0;
    // Every texture takes at least 2 bytes of the texture block, so a wild count fails soon.
    for (std::int32_t i = 0; i < count; ++i) {
        auto name = [i] { return fmt::format("Display list of texture {}", i); };
        std::int64_t displayList = wordAt(model, list + 4 * std::int64_t{i}, name);
        std::int64_t dest = wordAt(model, displayList + dl::addressAt, name);
        std::int64_t length = mb::textureLength(wordAt(model, displayList + dl::loadWordAt, name));
        auto texture = [i] { return fmt::format("Texture {}", i); };
        // Textures lie back to back in the texture block: with lengths 100 and 200, they start at
        // 0 and 100.
        requireInside(BlockReader(textures), "texture block", source, length, texture);
        requireInside(model, "model block", dest, length,
                      [i] { return fmt::format("Place of texture {}", i); });
        copies.push_back({source, dest, length});
        source += length;
    }
    // Each copy overwrites model-block bytes in place, and buildTexturePixels later reads its
    // images there.
    for (const auto& copy : copies) {
        std::copy_n(textures.begin() + copy.source, copy.length, modelBinary_.begin() + copy.dest);
    }
}

void CarRenderer::countModels() {
    const BlockReader model(modelBinary_);
    modelCount_ = 0;
    // The count is the index of the first entry whose word is zero or negative: with entries 0 to
    // 4 positive and entry 5 zero, modelCount_ is 5.
    while (modelCount_ < mb::modelTableSlots) {
        auto entry = modelCount_;
        auto word = wordAt(model, entryAt(entry),
                           [entry] { return fmt::format("Model-table entry {}", entry); });
        if (signedWord(word) <= 0) return;
        ++modelCount_;
    }
    // When every slot holds a positive word, the word after the table must end it, and then
    // modelCount_ equals modelTableSlots.
    auto end = wordAt(model, mb::modelTableEndAt, [] { return "Model table end word"; });
    if (signedWord(end) > 0) {
        fail(
            fmt::format("The model table has no end within its {} slots (word at 0x{:x} is 0x{:x})",
                        mb::modelTableSlots, mb::modelTableEndAt, end));
    }
}

// Entries are decoded again whenever a key selects one during display; checking them all now
// keeps a bad block from ending the program in the middle of a frame.
void CarRenderer::checkEntries() const {
    // buildTexturePixels reads palettes from paint set 0 with no check of its own, so the set's
    // size is checked once here.
    auto paintSet = static_cast<std::int64_t>(car_.paletteBinaries[0].size());
    if (paintSet < paintSetBytes) {
        fail(fmt::format("Paint set 0 holds {} bytes; {} palettes need {}", paintSet, paletteCount,
                         paintSetBytes));
    }
    // The results are thrown away; only the checks matter. Entries below partCount are decoded
    // again in setupParts.
    for (std::int32_t entry = 0; entry < modelCount_; ++entry) {
        buildVertices(entry);
        buildTexturePixels(entry);
    }
}

CarRenderer::Vertex CarRenderer::makeVertex(std::int64_t polygon, int corner,
                                            std::int64_t vertexArray, std::int32_t entry,
                                            std::int64_t polygonIndex) const {
    const BlockReader model(modelBinary_);
    // Reads within the polygon rely on the check of the whole polygon array in buildVertices. The
    // vertex it names is checked below.
    auto index = model.u16(polygon + mp::vertexIndicesAt + 2 * corner);
    std::int64_t at = vertexArray + mb::vertexBytes * std::int64_t{index};
    requireInside(model, "model block", at, mb::vertexBytes, [&] {
        return fmt::format("Vertex {} of polygon {} of model-table entry {}", index, polygonIndex,
                           entry);
    });
    Vertex vertex;
    // Offset 0 of each vertex becomes z, and offsets 2 and 4 become x and y.
    vertex.position = {model.s16(at + 2), model.s16(at + 4), model.s16(at)};
    auto uv = polygon + mp::uvsAt + 2 * corner;
    auto u = model.s8(uv);
    auto v = model.s8(uv + 1);
    // A byte of 40 gives 40 / 80 = 0.5. A negative byte gives a coordinate below 0, which the wrap
    // mode chosen in createTexture samples.
    vertex.vertexUV = {static_cast<float>(u) / static_cast<float>(textureWidth),
                       static_cast<float>(v) / static_cast<float>(textureHeight)};
    return vertex;
}

std::vector<CarRenderer::Vertex> CarRenderer::buildVertices(std::int32_t entry) const {
    std::vector<Vertex> out;
    // Parts past the end of a shorter table are shown empty.
    if (entry < 0 || entry >= modelCount_) return out;
    const BlockReader model(modelBinary_);
    auto name = [entry] { return fmt::format("Model descriptor of model-table entry {}", entry); };
    std::int64_t descriptor = wordAt(model, entryAt(entry), name);
    if (descriptor == 0) return out;
    std::int64_t vertexArray = wordAt(model, descriptor + md::vertexArrayAt, name);
    std::int64_t polygons = wordAt(model, descriptor + md::polygonArrayAt, name);
    auto count = signedWord(wordAt(model, descriptor + md::polygonCountAt, name));
    if (count <= 0) return out;
    // The whole polygon array is checked once, because the loop reads it with no further checks.
    requireInside(model, "model block", polygons, mp::bytes * std::int64_t{count}, [&] {
        return fmt::format("Polygon array of {} polygons of model-table entry {}", count, entry);
    });
    // Six vertices is the most a polygon can add, so the reserve covers an all-quad model.
    out.reserve(static_cast<std::size_t>(count) * 6);
    for (std::int64_t j = 0; j < count; ++j) {
        std::int64_t polygon = polygons + mp::bytes * j;
        auto corner = [&](int c) { out.push_back(makeVertex(polygon, c, vertexArray, entry, j)); };
        corner(0);
        corner(1);
        corner(2);
        // A fourth index other than noVertex makes a quad. It adds the triangle 0, 2, 3, so 10
        // polygons of which 4 are quads give 42 vertices.
        if (model.u16(polygon + mp::vertexIndicesAt + 6) != mp::noVertex) {
            corner(0);
            corner(2);
            corner(3);
        }
    }
    return out;
}

std::vector<std::uint16_t> CarRenderer::buildTexturePixels(std::int32_t entry) const {
    std::vector<std::uint16_t> out;
    if (entry < 0 || entry >= modelCount_) return out;
    const BlockReader model(modelBinary_);
    auto name = [entry] { return fmt::format("Model descriptor of model-table entry {}", entry); };
    std::int64_t descriptor = wordAt(model, entryAt(entry), name);
    if (descriptor == 0) return out;
    if (signedWord(wordAt(model, descriptor + md::polygonCountAt, name)) <= 0) return out;

    // Entries from firstMirroredEntry on all share the first wheel slot's image.
    std::int32_t slot = entry < firstMirroredEntry ? entry : mb::firstWheelSlot;
    auto slotName = [slot] { return fmt::format("Display list of texture slot {}", slot); };
    std::int64_t slotTable =
        wordAt(model, mb::slotTableAt, [] { return "Texture slot table offset"; });
    std::int64_t displayList = wordAt(model, slotTable + 4 * std::int64_t{slot}, slotName);
    std::int64_t image = wordAt(model, displayList + dl::addressAt, slotName);
    requireInside(model, "model block", image, imageBytes,
                  [slot] { return fmt::format("Image of texture slot {}", slot); });

    // -1 means no palette is chosen, so each slot takes its default. Otherwise the chosen palette
    // applies to every slot.
    std::int32_t palette = currentPalette_ == -1 ? defaultPaletteOfModel[slot] : currentPalette_;
    const auto* colours = car_.paletteBinaries[0].data() + mb::paletteBytes * palette;
    auto pixelOf = [colours](int texel) -> std::uint16_t {
        // Texel 0 is transparent whatever colour 0 holds.
        if (texel == 0) return 0;
        // Each colour is two bytes, the first the high one: texel 3 reads colours[6] and
        // colours[7]. Bytes 0x12 and 0x34 give 0x1234. In the 5-5-5-1 format, the low bit is
        // alpha.
        return static_cast<std::uint16_t>((colours[2 * texel] << 8) | colours[2 * texel + 1]);
    };
    out.reserve(static_cast<std::size_t>(textureWidth) * textureHeight);
    // Each byte holds two 4-bit texels, high nibble first, so each image byte adds two pixels.
    for (std::int64_t i = 0; i < imageBytes; ++i) {
        auto texels = model.u8(image + i);
        out.push_back(pixelOf(texels >> 4));
        out.push_back(pixelOf(texels & 0x0F));
    }
    return out;
}

std::unique_ptr<platform::Texture2D> CarRenderer::createTexture(
    const std::vector<std::uint16_t>& pixels) const {
    auto texture = std::make_unique<platform::Texture2D>();
    // This follows currentModel_, which is -1 while setupParts runs, so the parts always clamp and
    // only later entries mirror.
    GLint wrap = currentModel_ >= firstMirroredEntry ? GL_MIRRORED_REPEAT : GL_CLAMP_TO_EDGE;
    texture->setParameter(GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    texture->setParameter(GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    texture->setParameter(GL_TEXTURE_WRAP_S, wrap);
    texture->setParameter(GL_TEXTURE_WRAP_T, wrap);
    // Empty pixels pass null, which allocates the texture without contents, as for an entry
    // without polygons.
    texture->setImage(GL_RGBA, textureWidth, textureHeight, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1,
                      pixels.empty() ? nullptr : pixels.data());
    return texture;
}

void CarRenderer::setupParts() {
    vao_ = std::make_unique<platform::VertexArray>();
    vao_->bind();
    // The buffer and texture start empty so that setModel always has objects for
    // uploadCurrentModel to refill and replace.
    vertexBuffer_ =
        std::make_unique<platform::Buffer>(GL_ARRAY_BUFFER, GL_STATIC_DRAW, bytesOf(vertices_));
    platform::VertexArray::unbind();
    texture_ = createTexture(pixels_);
    // Parts are built once, with the palettes chosen at this point; later palette keys rebuild
    // only the selected entry.
    for (int part = 0; part < partCount; ++part) {
        partVertices_[part] = buildVertices(part);
        partPixels_[part] = buildTexturePixels(part);
        partVaos_[part] = std::make_unique<platform::VertexArray>();
        partVaos_[part]->bind();
        partBuffers_[part] = std::make_unique<platform::Buffer>(GL_ARRAY_BUFFER, GL_STATIC_DRAW,
                                                                bytesOf(partVertices_[part]));
        platform::VertexArray::unbind();
        partTextures_[part] = createTexture(partPixels_[part]);
    }
}

void CarRenderer::rebuildCurrentModel() {
    vertices_ = buildVertices(currentModel_);
    pixels_ = buildTexturePixels(currentModel_);
    // vertices_ holds whole triangles, so fewer than 3 means none.
    if (vertices_.size() < 3) std::puts("NOTE: Too few vertices defined to draw anything");
}

void CarRenderer::uploadCurrentModel() {
    vertexBuffer_->refill(bytesOf(vertices_));
    texture_ = createTexture(pixels_);
}

void CarRenderer::setModel(std::int32_t model) {
    // With 40 entries, stepping down from -1 gives 39, and stepping up from 39 gives -1.
    if (model < -1) model = modelCount_ - 1;
    if (model >= modelCount_) model = -1;
    currentModel_ = model;
    // -1 shows the parts uploaded in setupParts, so there is nothing to build.
    if (currentModel_ == -1) return;
    rebuildCurrentModel();
    uploadCurrentModel();
}

void CarRenderer::handleKeys(const std::vector<char>& keys) {
    // Keys apply in order, so two presses in one frame step twice.
    for (char key : keys) {
        switch (key) {
            case '1':
                setModel(currentModel_ - 1);
                break;
            case '2':
                setModel(currentModel_ + 1);
                break;
            case '3':
            case '4':
                // Palettes wrap from -1 through paletteCount - 1, the same way entries do.
                currentPalette_ += key == '3' ? -1 : 1;
                if (currentPalette_ < -1) currentPalette_ = paletteCount - 1;
                if (currentPalette_ >= paletteCount) currentPalette_ = -1;
                if (currentModel_ != -1) {
                    rebuildCurrentModel();
                    uploadCurrentModel();
                }
                if (key == '4') {
                    std::printf("Model:%.2X palette:%.2X\n", static_cast<unsigned>(currentModel_),
                                static_cast<unsigned>(currentPalette_));
                }
                break;
            default:
                break;
        }
    }
    // Notes and printed selections reach the console while the display window runs.
    std::fflush(stdout);
}

void CarRenderer::draw(Camera& camera, const std::vector<char>& keys) {
    // Keys come first, so the frame draws what they selected.
    handleKeys(keys);
    auto mvp = camera.getMvpMatrix(modelMatrix_);
    if (currentModel_ == -1) {
        drawParts(mvp);
    } else {
        drawCurrent(mvp);
    }
    platform::checkGlError("drawing a car");
}

void CarRenderer::drawParts(const glm::mat4& mvp) {
    program_->setInt("textureSampler", 0);
    program_->setMatrix("mvpMatrix", mvp);
    for (int part = 0; part < partCount; ++part) {
        // Each part binds its own texture to unit 0, the unit that textureSampler names.
        glActiveTexture(GL_TEXTURE0);
        partTextures_[part]->bind();
        program_->use();
        partVaos_[part]->bind();
        partBuffers_[part]->bind();
        vertexLayout_->use();
        // The buffer and layout are bound while the part's vertex array is bound, so the
        // attributes are recorded in it.
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(partVertices_[part].size()));
        platform::VertexArray::unbind();
        platform::Program::unuse();
    }
}

void CarRenderer::drawCurrent(const glm::mat4& mvp) {
    // The same binding order as drawParts, for the single selected entry.
    glActiveTexture(GL_TEXTURE0);
    texture_->bind();
    program_->setInt("textureSampler", 0);
    program_->setMatrix("mvpMatrix", mvp);
    program_->use();
    vao_->bind();
    vertexBuffer_->bind();
    vertexLayout_->use();
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_.size()));
    platform::VertexArray::unbind();
    platform::Program::unuse();
}

}  // namespace ksr
