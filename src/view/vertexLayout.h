// The vertex attributes of one vertex record for one linked program: each field's input is
// looked up by the field's name; integer fields reach the shader as integers.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/type_precision.hpp>

#include "view/glObjects.h"

namespace ksr {

struct ComponentFormat {
    std::int32_t components;
    GLenum glType;
};

// Component count and OpenGL type of a vertex field's type.
template <class T>
constexpr ComponentFormat componentFormat();
template <>
constexpr ComponentFormat componentFormat<glm::ivec3>() {
    return {3, GL_INT};
}
template <>
constexpr ComponentFormat componentFormat<glm::vec2>() {
    return {2, GL_FLOAT};
}
template <>
constexpr ComponentFormat componentFormat<glm::vec3>() {
    return {3, GL_FLOAT};
}
template <>
constexpr ComponentFormat componentFormat<glm::u8vec4>() {
    return {4, GL_UNSIGNED_BYTE};
}

class VertexLayout {
public:
    struct Attribute {
        std::int32_t components;
        std::uint32_t offset;
        GLenum glType;
        std::int32_t location;  // -1: the program has no input of the field's name
        bool normalized;
    };
    // One field of a vertex record: its name (the shader input's), format and byte offset.
    struct Field {
        const char* name;
        ComponentFormat format;
        std::uint32_t offset;
    };
    template <class T>
    static Field field(const char* name, std::size_t offset) {
        return {name, componentFormat<T>(), static_cast<std::uint32_t>(offset)};
    }

    // Looks up every field's input; a missing one gets location -1 (the program logs it).
    VertexLayout(const platform::Program& program, std::initializer_list<Field> fields,
                 GLsizei vertexSize);

    // Points the bound vertex array's attributes into the bound GL_ARRAY_BUFFER, integer types
    // through glVertexAttribIPointer; raises a pending OpenGL error.
    void use() const;

    static bool isIntegerType(GLenum type) { return type >= GL_BYTE && type <= GL_UNSIGNED_INT; }
    const std::vector<Attribute>& attributes() const { return attributes_; }
    GLsizei vertexSize() const { return vertexSize_; }

private:
    std::vector<Attribute> attributes_;
    GLsizei vertexSize_;
};

}  // namespace ksr
