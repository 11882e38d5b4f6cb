/*
 * Stores the camera's field of view, aspect ratio and clipping planes.
 */
#include "camera.h"

Camera::Camera(float fovRadians_, float aspect_, float near_, float far_)
    : fovRadians(fovRadians_), aspect(aspect_), near(near_), far(far_) {}
