/*
 * Creates a uniquely named folder under the system temporary directory with mkdtemp, hands out
 * paths inside it, writes text files there and removes the whole tree when destroyed.
 */
#include "support/tempFolder.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fixture {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "carvok-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    prefix_ = pattern + "/";
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(prefix_, ignored);
}

void TempFolder::writeText(const std::string& name, const std::string& text) const {
    std::ofstream out(path(name), std::ios::binary);
    out << text;
    // Checked after writing, so a file that could not be opened or written fails with its path.
    if (!out) throw std::runtime_error("cannot write " + path(name));
}

}  // namespace fixture
