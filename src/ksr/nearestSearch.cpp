// The k-d tree and its two searches. A node is passed over only when a lower bound of its
// points' values shows that none of them can beat the best so far, and ties are settled by list
// index, so the answer is the scan's whatever order the tree visits its points in.
#include "ksr/nearestSearch.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ksr/carFromObj.h"

namespace ksr {

namespace {

constexpr std::uint32_t leafSize = 8;

using Entry = std::pair<glm::vec3, std::uint32_t>;

void fill(std::vector<PointTree::Node>& nodes, std::vector<Entry>& entries, std::uint32_t id,
          std::uint32_t begin, std::uint32_t end) {
    const auto at = [&entries](std::uint32_t i) { return entries.begin() + i; };
    glm::vec3 low = entries[begin].first, high = low;
    std::uint32_t first = entries[begin].second;
    for (std::uint32_t i = begin + 1; i < end; ++i) {
        low = glm::min(low, entries[i].first);
        high = glm::max(high, entries[i].first);
        first = std::min(first, entries[i].second);
    }
    if (low == high) {
        // Equal points: only the first in list order can win. Points that compare equal as
        // floats score alike, a zero's sign included.
        std::iter_swap(at(begin), std::min_element(at(begin), at(end), [](auto& a, auto& b) {
                           return a.second < b.second;
                       }));
        end = begin + 1;
    }
    nodes[id] = {low, high, begin, end, first, 0};
    if (end - begin <= leafSize) return;
    const glm::vec3 extent = high - low;
    const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0
                     : extent.y >= extent.z                       ? 1
                                                                  : 2;
    const std::uint32_t mid = begin + (end - begin) / 2;
    std::nth_element(at(begin), at(mid), at(end), [axis](const Entry& a, const Entry& b) {
        return a.first[axis] < b.first[axis];
    });
    const auto children = static_cast<std::uint32_t>(nodes.size());
    nodes.resize(nodes.size() + 2);
    nodes[id].children = children;
    fill(nodes, entries, children, begin, mid);
    fill(nodes, entries, children + 1, mid, end);
}

// Depth first, the nearer child first. Value is the search's measure, Score gives it for a point
// and Bound a value no point of a node can go below.
template <typename Value, typename Score, typename Bound>
struct Search {
    const PointTree& tree;
    Score score;
    Bound bound;
    Value best;  // starts at the limit, which nothing reaching it beats
    std::uint32_t bestIndex = 0;
    bool found = false;

    bool beats(Value value, std::uint32_t index) const {
        return value < best || (found && value == best && index < bestIndex);
    }

    void visit(std::uint32_t id, Value low) {
        const PointTree::Node& node = tree.nodes[id];
        if (!beats(low, node.firstIndex)) return;
        if (node.children == 0) {
            for (std::uint32_t i = node.begin; i < node.end; ++i) {
                const Value value = score(tree.points[i]);
                if (beats(value, tree.indices[i])) {
                    best = value;
                    bestIndex = tree.indices[i];
                    found = true;
                }
            }
            return;
        }
        std::uint32_t near = node.children, far = near + 1;
        Value nearLow = bound(tree.nodes[near]), farLow = bound(tree.nodes[far]);
        if (farLow < nearLow ||
            (farLow == nearLow && tree.nodes[far].firstIndex < tree.nodes[near].firstIndex)) {
            std::swap(near, far);
            std::swap(nearLow, farLow);
        }
        visit(near, nearLow);
        visit(far, farLow);
    }

    std::uint16_t run() {
        if (!tree.nodes.empty()) visit(0, bound(tree.nodes[0]));
        return static_cast<std::uint16_t>(bestIndex);
    }
};

template <typename Value, typename Score, typename Bound>
std::uint16_t nearestIn(const PointTree& tree, Value limit, Score score, Bound bound) {
    return Search<Value, Score, Bound>{tree, score, bound, limit}.run();
}

}  // namespace

void PointTree::build(std::vector<Entry> entries) {
    nodes.clear();
    if (!entries.empty()) {
        nodes.resize(1);
        fill(nodes, entries, 0, 0, static_cast<std::uint32_t>(entries.size()));
    }
    points.clear();
    indices.clear();
    for (const auto& [point, index] : entries) {
        points.push_back(point);
        indices.push_back(index);
    }
}

glm::vec3 unitNormal(glm::i8vec3 normal) {
    return glm::normalize(glm::vec3(normal));
}

double angleDegrees(glm::vec3 a, glm::vec3 b) {
    const double radians = glm::dot(a, b) >= 0.0f
                               ? 2.0 * std::asin(glm::length(a - b) / 2.0)
                               : std::numbers::pi - 2.0 * std::asin(glm::length(-a - b) / 2.0);
    return radians * 57.29577951308232;
}

NearestVertexSearch::NearestVertexSearch(const std::vector<glm::i16vec3>& vertices) {
    std::vector<Entry> entries;
    entries.reserve(vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i)
        entries.emplace_back(glm::vec3(vertices[i]), static_cast<std::uint32_t>(i));
    tree.build(std::move(entries));
}

std::uint16_t NearestVertexSearch::nearest(glm::i16vec3 point) const {
    const glm::vec3 p(point);
    auto score = [point](glm::vec3 v) { return CarFromObj::distance(glm::i16vec3(v), point); };
    // The box's point nearest to p differs from p by no more on any axis than any point in the
    // box does, so its integer sum is no larger and, the square root and the rounding to float
    // being monotonic, neither is its distance.
    auto bound = [point, p](const PointTree::Node& node) {
        return CarFromObj::distance(glm::i16vec3(glm::clamp(p, node.low, node.high)), point);
    };
    return nearestIn(tree, 100000.0f, score, bound);
}

NearestNormalSearch::NearestNormalSearch(const std::vector<glm::i8vec3>& normals) {
    std::vector<Entry> entries;
    entries.reserve(normals.size());
    for (std::size_t i = 0; i < normals.size(); ++i) {
        const glm::vec3 unit = unitNormal(normals[i]);
        // A zero normal's angles are all NaN: it never wins.
        if (!glm::any(glm::isnan(unit))) entries.emplace_back(unit, static_cast<std::uint32_t>(i));
    }
    tree.build(std::move(entries));
}

std::uint16_t NearestNormalSearch::nearest(glm::i8vec3 normal) const {
    const glm::vec3 a = unitNormal(normal);
    if (glm::any(glm::isnan(a))) return 0;  // every angle is NaN
    auto score = [a](glm::vec3 b) { return angleDegrees(a, b); };
    // For float vectors of length 1 +- e, a chord c between them means sin(angle / 2) >=
    // (c - 2e) / (2 (1 + e)); e stays below 1e-6 after normalising, and the angle the score
    // computes lies within 1e-3 degrees of the true one. The bound takes e = 1e-5 and gives up
    // 0.01 degrees, so it stays below every score in the box.
    auto bound = [a](const PointTree::Node& node) {
        const glm::dvec3 nearest =
            glm::clamp(glm::dvec3(a), glm::dvec3(node.low), glm::dvec3(node.high));
        const double chord = glm::length(nearest - glm::dvec3(a));
        const double half = std::clamp((chord - 2e-5) / (2.0 * (1.0 + 1e-5)), 0.0, 1.0);
        return 2.0 * std::asin(half) * 57.29577951308232 - 0.01;
    };
    return nearestIn(tree, 100000.0, score, bound);
}

}  // namespace ksr
