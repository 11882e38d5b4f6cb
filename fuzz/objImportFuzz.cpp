// The OBJ import on a car folder made from the fuzzer's bytes: records (see romInput.h for the
// record layout) of kind 0 give car.obj, 1 car.mtl, 2 carSettings.txt and 3 a picture, whose
// bytes are its file name, a zero byte and its content. Names keep to letters, digits, '_' and
// '.', so every file stays in the folder. The imported car is encoded as ico would encode it.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ksr/carFromObj.h"
#include "romInput.h"

namespace {

namespace fs = std::filesystem;

const fs::path& workDirectory() {
    static const fs::path dir = [] {
        const fs::path base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path();
        std::string pattern = (base / "carvok_objImportFuzz_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        std::atexit([] { fs::remove_all(workDirectory()); });
        if (std::getenv("CARVOK_FUZZ_VERBOSE") == nullptr &&
            std::freopen("/dev/null", "w", stdout) == nullptr)
            std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

bool plainName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '.';
        if (!ok) return false;
    }
    return true;
}

void save(const fs::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path folder = workDirectory() / "car";
    fs::remove_all(folder);
    fs::create_directory(folder);
    const fuzzrom::Input input = fuzzrom::parse(data, size);
    for (const auto& record : input.records) {
        const auto& bytes = record.bytes;
        switch (record.kind) {
            case 0:
                save(folder / "car.obj", bytes.data(), bytes.size());
                break;
            case 1:
                save(folder / "car.mtl", bytes.data(), bytes.size());
                break;
            case 2:
                save(folder / "carSettings.txt", bytes.data(), bytes.size());
                break;
            case 3: {
                const auto end = std::find(bytes.begin(), bytes.end(), 0);
                const std::string name(bytes.begin(), end);
                if (end != bytes.end() && plainName(name)) {
                    const std::size_t at = static_cast<std::size_t>(end - bytes.begin()) + 1;
                    save(folder / name, bytes.data() + at, bytes.size() - at);
                }
                break;
            }
            default:
                break;
        }
    }
    try {
        ksr::CarFromObj::convert((folder / "car.obj").string());
    } catch (const ksr::Error& e) {
        if (std::getenv("CARVOK_FUZZ_VERBOSE"))
            std::fprintf(stderr, "failed check: %s\n", e.what());
    }
    return 0;
}
