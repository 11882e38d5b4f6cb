// The plain nearest searches of the LoD snap, each LoD point against every vertex or normal of
// model 0 in list order. The reference for the snap's index and its tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/type_precision.hpp>

namespace fixture {

inline float linearDistance(glm::i16vec3 a, glm::i16vec3 b) {
    const std::int64_t dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy + dz * dz)));
}

// Index of the first vertex at the smallest distance below 100000, 0 when there is none; the
// scan stops at distance 0.
inline std::uint16_t linearNearestVertex(const std::vector<glm::i16vec3>& vertices,
                                         glm::i16vec3 point) {
    float best = 100000.0f;
    std::size_t result = 0;
    for (std::size_t i = 0; i < vertices.size() && best != 0.0f; ++i) {
        const float d = linearDistance(vertices[i], point);
        if (d < best) {
            best = d;
            result = i;
        }
    }
    return static_cast<std::uint16_t>(result);
}

// Index of the first normal at the smallest angle in degrees, 0 when every angle is a NaN (a
// zero normal); the scan stops at angle 0.
inline std::uint16_t linearNearestNormal(const std::vector<glm::i8vec3>& normals,
                                         glm::i8vec3 normal) {
    const glm::vec3 a = glm::normalize(glm::vec3(normal));
    double best = 100000.0;
    std::size_t result = 0;
    for (std::size_t i = 0; i < normals.size() && best != 0.0; ++i) {
        const glm::vec3 b = glm::normalize(glm::vec3(normals[i]));
        const double radians = glm::dot(a, b) >= 0.0f
                                   ? 2.0 * std::asin(glm::length(a - b) / 2.0)
                                   : std::numbers::pi - 2.0 * std::asin(glm::length(-a - b) / 2.0);
        const double degrees = radians * 57.29577951308232;
        if (degrees < best) {
            best = degrees;
            result = i;
        }
    }
    return static_cast<std::uint16_t>(result);
}

}  // namespace fixture
