/*
 * Resolves each field's input location at construction. On use(), it enables those attributes and
 * points them at the bound array buffer, with the record size as stride and the field offset
 * passed as a byte pointer.
 */
#include "view/vertexLayout.h"

namespace ksr {

VertexLayout::VertexLayout(const platform::Program& program, std::initializer_list<Field> fields,
                           GLsizei vertexSize)
    : vertexSize_(vertexSize) {
    for (const auto& field : fields) {
        attributes_.push_back({field.format.components, field.offset, field.format.glType,
                               program.attributeLocation(field.name), true});
    }
}

void VertexLayout::use() const {
    for (const auto& attribute : attributes_) {
        if (attribute.location == -1) continue;
        auto location = static_cast<GLuint>(attribute.location);
        auto* offset = reinterpret_cast<const void*>(std::uintptr_t{attribute.offset});
        glEnableVertexAttribArray(location);
        if (isIntegerType(attribute.glType)) {
            glVertexAttribIPointer(location, attribute.components, attribute.glType, vertexSize_,
                                   offset);
        } else {
            glVertexAttribPointer(location, attribute.components, attribute.glType,
                                  attribute.normalized ? GL_TRUE : GL_FALSE, vertexSize_, offset);
        }
    }
    platform::checkGlError("applying a vertex layout");
}

}  // namespace ksr
