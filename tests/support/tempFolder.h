// A folder of its own under the system's temporary directory for one test, removed afterwards.
#pragma once

#include <string>

namespace fixture {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder path followed by "/", ready to have a file name appended.
    const std::string& prefix() const { return prefix_; }
    std::string path(const std::string& name) const { return prefix_ + name; }
    void writeText(const std::string& name, const std::string& text) const;

private:
    std::string prefix_;
};

}  // namespace fixture
