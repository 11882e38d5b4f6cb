// The plain duplicate-vertex search that the encoder's hash map replaces: each vertex against
// every earlier one. The reference for the encoder's tests and its benchmark.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/type_precision.hpp>

namespace fixture {

// Removes later duplicates from vertices (first occurrence kept, order kept) and returns each
// old index's new index.
inline std::vector<std::int32_t> quadraticDedupe(std::vector<glm::i16vec3>& vertices) {
    std::vector<std::int32_t> map(vertices.size());
    std::vector<std::size_t> removed;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        std::size_t j = 0;
        while (j < i && vertices[j] != vertices[i])
            ++j;
        if (j < i) {
            map[i] = map[j];
            removed.push_back(i);
        } else {
            map[i] = static_cast<std::int32_t>(i - removed.size());
        }
    }
    for (auto r = removed.rbegin(); r != removed.rend(); ++r)
        vertices.erase(vertices.begin() + static_cast<std::ptrdiff_t>(*r));
    return map;
}

}  // namespace fixture
