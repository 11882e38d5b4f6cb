// Every car of the sample ROM, read from the ROM and exported, opens in libpng, pngcheck and
// tinyobjloader.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <gtest/gtest.h>
#include <tiny_obj_loader.h>

#include "clients/libpng.h"
#include "ksr/binary.h"
#include "ksr/car.h"
#include "ksr/carToObj.h"
#include "sampleRom.h"

namespace {

namespace fs = std::filesystem;

// What a loader must find in the car folder of a car, counted from the decoded car itself.
struct Counts {
    // Starts at 2 for the wheel_origins and light_origins objects, which every export writes.
    std::size_t shapes = 2;  // the origin objects
    std::size_t faces = 0;
    std::size_t materials = 0;
};

Counts countsOf(const ksr::Car& car) {
    Counts counts;
    for (const auto& model : car.models) {
        for (const auto& section : model.sections) {
            // A section with no polygons makes no group, so it adds neither a shape nor faces.
            if (section.polygons.empty()) continue;
            ++counts.shapes;
            counts.faces += section.polygons.size();
        }
    }
    std::set<std::uint32_t> materials;
    // Only the first 30 slots count. A slot makes a material only when it names an existing
    // texture of the full texture size, and the set counts a texture named by several slots once.
    for (std::size_t k = 0; k < std::min<std::size_t>(30, car.textureSlots.size()); ++k) {
        const std::uint32_t t = car.textureSlots[k];
        if (t < car.textures.size() && car.textures[t].size() == ksr::textureBytes) {
            materials.insert(t);
        }
    }
    counts.materials = materials.size();
    return counts;
}

client::Bytes readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return client::Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(SampleCars, EveryExportOpensInTheClients) {
    const fs::path root =
        fs::temp_directory_path() / ("carvok_samples_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    fixture::RomBuilder builder(fixture::Region::NTSC, 0x400000);
    const auto cars = sample::cars();
    ASSERT_EQ(cars.size(), 35u);
    for (const auto& car : cars)
        builder.addCar(car);
    // The cars are built into a ROM and read back through ksr::Binary, so each export starts from
    // the ROM's decode rather than from the sample data.
    ksr::Binary rom(builder.build());

    for (int index = 0; index < static_cast<int>(cars.size()); ++index) {
        SCOPED_TRACE("car " + std::to_string(index));
        const std::string folder = (root / ("car" + std::to_string(index))).string() + "/";
        const ksr::Car car = rom.getCar(index);
        ksr::CarToObj::convert(car, folder);

        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warn, err;
        ASSERT_TRUE(tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err,
                                     (folder + "car.obj").c_str(), folder.c_str(), false))
            << err;
        EXPECT_EQ(err, "");
        const Counts expected = countsOf(car);
        EXPECT_EQ(shapes.size(), expected.shapes);
        std::size_t faces = 0;
        // Triangulation is off, so there is one face in the OBJ for each polygon of the car.
        for (const auto& shape : shapes)
            faces += shape.mesh.num_face_vertices.size();
        EXPECT_EQ(faces, expected.faces);
        EXPECT_EQ(materials.size(), expected.materials);
        for (const auto& material : materials) {
            EXPECT_TRUE(fs::exists(folder + material.diffuse_texname)) << material.diffuse_texname;
        }

        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() != ".png") continue;
            // decode throws when libpng refuses a picture, which fails the whole test.
            const client::IndexedImage image = client::decode(readBytes(entry.path()));
            EXPECT_EQ(image.width, 80u) << entry.path();
            EXPECT_EQ(image.height, 38u) << entry.path();
        }
        // The path is quoted but *.png is left outside the quotes, so the shell expands it to
        // every picture in the folder.
        const std::string pngcheck = PNGCHECK_PATH " -q '" + folder + "'*.png";
        EXPECT_EQ(std::system(pngcheck.c_str()), 0) << pngcheck;
    }
    // Reached only when no ASSERT has returned early; a failed ASSERT leaves the folder behind.
    fs::remove_all(root);
}

}  // namespace
