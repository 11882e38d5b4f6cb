// The car folder against the tools modders open it with: libpng and pngcheck for the pictures,
// tinyobjloader for car.obj with car.mtl.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <png.h>
#include <tiny_obj_loader.h>

#include "clients/libpng.h"
#include "ksr/carToObj.h"
#include "support/exportCar.h"

namespace {

namespace fs = std::filesystem;

// The folder is exported once for the whole suite because every test only reads it. The pid in the
// name keeps test processes that run in parallel apart.
class ExportedFolder : public testing::Test {
protected:
    static void SetUpTestSuite() {
        root = fs::temp_directory_path() / ("carvok_clients_" + std::to_string(getpid()));
        // Clears a folder left behind by an earlier process with the same pid that ended before
        // TearDownTestSuite.
        fs::remove_all(root);
        fs::create_directories(root);
        // Ends in "/" because file names are joined to it with plain string +, and because
        // tinyobjloader takes it as the base for car.mtl.
        folder = (root / "car07").string() + "/";
        ksr::CarToObj::convert(fixture::exportCar(), folder);
    }
    static void TearDownTestSuite() { fs::remove_all(root); }

    static fs::path root;
    static std::string folder;
};

fs::path ExportedFolder::root;
std::string ExportedFolder::folder;

// A missing file reads as an empty Bytes, which client::decode refuses with a runtime_error, so
// the test fails.
client::Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return client::Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ExportedFolder, EveryPictureDecodesInLibpngToItsTextureAndPalette) {
    int pictures = 0;
    for (int s = 0; s < 3; ++s) {
        for (const auto& [name, picture] : fixture::exportPictures(s)) {
            SCOPED_TRACE(name);
            const client::IndexedImage image = client::decode(readBytes(folder + name));
            EXPECT_EQ(image.width, 80u);
            EXPECT_EQ(image.height, 38u);
            EXPECT_EQ(image.bitDepth, 4);
            EXPECT_EQ(image.colourType, PNG_COLOR_TYPE_PALETTE);
            // A tRNS chunk of 16 entries, all 255: every colour carries an explicit opaque alpha.
            EXPECT_EQ(image.alpha, client::Bytes(16, 255));
            ASSERT_EQ(image.palette.size(), 16u);
            for (int i = 0; i < 16; ++i) {
                const ksr::Car::Colour c{fixture::exportColour(s, picture.palette, i)};
                // Each channel is shifted left by three, so a channel of 31 is expected as 248.
                EXPECT_EQ(image.palette[i],
                          (client::PaletteEntry{static_cast<std::uint8_t>(c.red() << 3),
                                                static_cast<std::uint8_t>(c.green() << 3),
                                                static_cast<std::uint8_t>(c.blue() << 3)}));
            }
            // The image's top row is the texture's last.
            const client::Bytes texture = fixture::exportTexture(picture.texture);
            // At 4 bits, 80 texels pack into 40 bytes, so 38 rows make 1520 bytes, the texture's
            // size.
            ASSERT_EQ(image.rows.size(), texture.size());
            for (std::size_t r = 0; r < 38; ++r) {
                // Image row r is compared with texture row 37 - r: row 0 against texture bytes
                // 1480 to 1519.
                EXPECT_TRUE(std::equal(image.rows.begin() + r * 40,
                                       image.rows.begin() + r * 40 + 40,
                                       texture.begin() + (37 - r) * 40))
                    << "row " << r;
            }
            ++pictures;
        }
    }
    // The three paint sets together give 36 pictures.
    EXPECT_EQ(pictures, 36);
}

TEST_F(ExportedFolder, EveryPicturePassesPngcheck) {
    // Each path is single-quoted for the shell, and std::system returns 0 only when pngcheck
    // accepts every file.
    std::string command = PNGCHECK_PATH " -q";
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".png") command += " '" + entry.path().string() + "'";
    }
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST_F(ExportedFolder, ObjAndMtlLoadInTinyobjloader) {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    // The last argument turns triangulation off, so num_face_vertices counts each face of the file
    // once.
    ASSERT_TRUE(tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err,
                                 (folder + "car.obj").c_str(), folder.c_str(), false))
        << err;
    EXPECT_EQ(err, "");

    // tinyobjloader keeps flat float arrays: three per vertex and per normal, two per texture
    // coordinate.
    EXPECT_EQ(attrib.vertices.size(), 3u * fixture::exportVertices);
    EXPECT_EQ(attrib.texcoords.size(), 2u * fixture::exportUvs);
    EXPECT_EQ(attrib.normals.size(), 3u * fixture::exportNormals);

    std::vector<std::string> names;
    std::size_t faces = 0, lines = 0;
    for (const auto& shape : shapes) {
        names.push_back(shape.name);
        faces += shape.mesh.num_face_vertices.size();
        lines += shape.lines.num_line_vertices.size();
    }
    // Shapes come in file order: the two origin objects, then one group for each section.
    EXPECT_EQ(names, (std::vector<std::string>{"wheel_origins", "light_origins", "00-01-bonnet_l",
                                               "00-04-roof", "01-00", "02-01"}));
    EXPECT_EQ(faces, static_cast<std::size_t>(fixture::exportFaces));
    EXPECT_EQ(lines, 2u);

    // The group of the model without normals has corners without a normal.
    const tinyobj::mesh_t& noNormals = shapes[4].mesh;
    ASSERT_EQ(noNormals.indices.size(), 3u);
    EXPECT_EQ(noNormals.indices[0].vertex_index, 16);
    EXPECT_EQ(noNormals.indices[0].texcoord_index, 5);
    // Indices count from 0, so 16 is the 17th vertex; -1 marks a corner written without a normal.
    EXPECT_EQ(noNormals.indices[0].normal_index, -1);

    ASSERT_EQ(materials.size(), 6u);
    for (const auto& material : materials) {
        // The texture each material names must exist in the folder.
        EXPECT_TRUE(fs::exists(folder + material.diffuse_texname)) << material.diffuse_texname;
    }
}

}  // namespace
