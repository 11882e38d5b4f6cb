// The perspective fly camera of the viewer.
#pragma once

class Camera {
public:
    // Vertical field of view in radians, aspect ratio, near and far plane distances.
    Camera(float fovRadians, float aspect, float near, float far);

    float fovRadians;
    float aspect;
    float near;
    float far;
};
