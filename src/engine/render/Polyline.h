#pragma once
// Polyline: a line through points, drawn as a flat band whose width goes from
// `startWidth` at the first point to `endWidth` at the last.

#include <memory>
#include <vector>

#include "engine/math/Vec.h"
#include "engine/reflect/ComponentType.h"
#include "engine/render/Material.h"
#include "engine/scene/Component.h"

namespace tap {

class Polyline : public Component {
    TAP_COMPONENT(Polyline)
public:
    std::vector<Vec3> points;
    /// true: points are world positions; false: in the object's own axes.
    bool worldSpace = true;
    float startWidth = 0.1f;
    float endWidth = 0.1f;
    bool loop = false;
    std::shared_ptr<Material> material;

    int pointCount() const { return static_cast<int>(points.size()); }
    void setPoint(int index, Vec3 p);  // grows the list when index is past its end
    /// World position of point `index`.
    Vec3 worldPoint(int index) const;
    /// Width at `t` along the line (0 at the first point, 1 at the last).
    float widthAt(float t) const;
    /// Length of the line through the points, in metres (world).
    float length() const;
};

}  // namespace tap
