#pragma once
// Material: how a mesh looks. A main colour with alpha, named colour properties and
// keywords (the glow of a material is the keyword "_EMISSION" with the colour
// "_EmissionColor"), and a texture.
//
// A material is an asset: every renderer whose sharedMaterial it is draws with it,
// so a change to it shows on all of them. MeshRenderer::material() gives a renderer
// its own copy instead.
//
// Scene entry:
//   {"id": "floor", "type": "Material", "color": [1, 1, 1, 1],
//    "colors": {"_EmissionColor": [1, 0.5, 0, 1]}, "keywords": ["_EMISSION"],
//    "texture": "floorTex"}

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "engine/math/Vec.h"
#include "engine/reflect/Type.h"
#include "engine/render/Texture.h"

namespace tap {

class Material : public Asset {
public:
    static constexpr const char* kEmission = "_EMISSION";
    static constexpr const char* kEmissionColor = "_EmissionColor";

    Material() = default;
    explicit Material(Rgba color) : color_(color) {}

    /// The main colour (alpha included).
    Rgba color() const { return color_; }
    void setColor(Rgba c) { color_ = c; ++version_; }
    float alpha() const { return color_.a; }
    void setAlpha(float a) { color_.a = a; ++version_; }

    /// A named colour property; (0, 0, 0, 0) when the material has none by that name.
    Rgba color(std::string_view property) const;
    void setColor(std::string_view property, Rgba c);
    bool hasColor(std::string_view property) const;
    const std::map<std::string, Rgba, std::less<>>& colors() const { return colors_; }

    void enableKeyword(std::string_view keyword);
    void disableKeyword(std::string_view keyword);
    bool isKeywordEnabled(std::string_view keyword) const;
    const std::set<std::string, std::less<>>& keywords() const { return keywords_; }

    const std::shared_ptr<Texture>& texture() const { return texture_; }
    void setTexture(std::shared_ptr<Texture> t) { texture_ = std::move(t); ++version_; }

    /// A new material with the same values, not tied to this one (no id: it is not
    /// an asset of any file until a scene holding it is written).
    std::shared_ptr<Material> copy() const;
    /// Changes with every write (for drawing caches).
    uint64_t version() const { return version_; }

private:
    Rgba color_ = Rgba::white();
    std::map<std::string, Rgba, std::less<>> colors_;
    std::set<std::string, std::less<>> keywords_;
    std::shared_ptr<Texture> texture_;
    uint64_t version_ = 0;
};

}  // namespace tap

TAP_ASSET(tap::Material, "Material")
