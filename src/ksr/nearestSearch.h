// Nearest-vertex and nearest-normal searches of the LoD snap over model 0, through a k-d tree:
// the tree only rules out vertices and normals that cannot win, so each answer is the one of a
// scan in list order (the first of the equally near, none at or beyond the limit, a NaN never).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/type_precision.hpp>

namespace ksr {

// Unit vector of a normal as the snap compares them; a zero normal gives NaN components.
glm::vec3 unitNormal(glm::i8vec3 normal);
// Angle in degrees between two unit vectors: from the chord on either side of a right angle,
// where the arc sine keeps its precision.
double angleDegrees(glm::vec3 a, glm::vec3 b);

// Points in a balanced k-d tree: each node's box and the smallest list index below it, so that
// a node can be passed over when none of its points can beat the best found so far.
struct PointTree {
    struct Node {
        glm::vec3 low, high;
        std::uint32_t begin, end;  // its points, in points and indices
        std::uint32_t firstIndex;  // smallest list index among them
        std::uint32_t children;    // first of two adjacent children; 0 for a leaf
    };
    std::vector<glm::vec3> points;
    std::vector<std::uint32_t> indices;  // list index of each point
    std::vector<Node> nodes;             // the root first when there are points

    // Builds over (point, list index) pairs. A node whose points are all equal keeps only the
    // first of them in list order, since a later one can never win.
    void build(std::vector<std::pair<glm::vec3, std::uint32_t>> entries);
};

class NearestVertexSearch {
public:
    explicit NearestVertexSearch(const std::vector<glm::i16vec3>& vertices);
    // Index of the first vertex at the smallest distance below 100000; 0 when there is none.
    std::uint16_t nearest(glm::i16vec3 point) const;

private:
    PointTree tree;
};

class NearestNormalSearch {
public:
    explicit NearestNormalSearch(const std::vector<glm::i8vec3>& normals);
    // Index of the first normal at the smallest angle; 0 when every angle is a NaN.
    std::uint16_t nearest(glm::i8vec3 normal) const;

private:
    PointTree tree;
};

}  // namespace ksr
