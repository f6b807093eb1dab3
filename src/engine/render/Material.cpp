/*
 * Keeps a material's named colours and keywords, and turns a material into a scene entry and back.
 * Lookups by string_view search the ordered containers without building a std::string, and the
 * setters raise version_ so that a drawing cache can notice the write. The reader fills a fresh
 * material through those same setters, reporting a bad value under its key and carrying on with
 * the rest. The writer leaves out empty colours, keywords and texture.
 */
#include "engine/render/Material.h"

#include "engine/assets/AssetKinds.h"
#include "engine/base/JsonText.h"

namespace tap {

Rgba Material::color(std::string_view property) const {
    auto it = colors_.find(property);
    return it == colors_.end() ? Rgba::clear() : it->second;
}

void Material::setColor(std::string_view property, Rgba c) {
    auto it = colors_.find(property);
    if (it == colors_.end()) colors_.emplace(std::string(property), c);
    else it->second = c;
    // Raised even when the stored colour was already c: an unchanged version means no write, but a
    // new one does not prove a visible difference.
    ++version_;
}

bool Material::hasColor(std::string_view property) const { return colors_.find(property) != colors_.end(); }

void Material::enableKeyword(std::string_view k) {
    if (keywords_.find(k) == keywords_.end()) keywords_.emplace(k);
    ++version_;
}

void Material::disableKeyword(std::string_view k) {
    if (auto it = keywords_.find(k); it != keywords_.end()) keywords_.erase(it);
    ++version_;
}

bool Material::isKeywordEnabled(std::string_view k) const { return keywords_.find(k) != keywords_.end(); }

// Fills the members directly, not through the setters, so the copy's version_ starts at 0 whatever
// this one's is; a version alone cannot tell two materials apart. The texture itself is shared,
// only the pointer is copied.
std::shared_ptr<Material> Material::copy() const {
    auto m = std::make_shared<Material>();
    m->color_ = color_;
    m->colors_ = colors_;
    m->keywords_ = keywords_;
    m->texture_ = texture_;
    return m;
}

}  // namespace tap

namespace {

bool readColor(tap::AssetReadContext& in, std::string_view key, const nlohmann::json& v, tap::Rgba& out) {
    // The upper limit also keeps the loop below within the four places of f.
    if (!v.is_array() || v.size() < 3 || v.size() > 4) {
        in.problem(key, "expected an array of 3 or 4 numbers (r, g, b, a)");
        return false;
    }
    // Alpha starts at 1, so [1, 0.5, 0] reads as the opaque (1, 0.5, 0, 1).
    float f[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < v.size(); ++i) {
        // The bound lies just under the largest float, so the narrowing below cannot overflow. A
        // failure leaves `out` as it was.
        if (!v[i].is_number() || !std::isfinite(v[i].get<double>()) || std::abs(v[i].get<double>()) > 3.4e38) {
            in.problem(key, "expected an array of 3 or 4 numbers (r, g, b, a)");
            return false;
        }
        f[i] = v[i].get<float>();
    }
    out = {f[0], f[1], f[2], f[3]};
    return true;
}

nlohmann::ordered_json colorJson(tap::Rgba c) {
    return nlohmann::ordered_json::array({tap::floatJson(c.r), tap::floatJson(c.g), tap::floatJson(c.b), tap::floatJson(c.a)});
}

}  // namespace

TAP_ASSET_KIND(tap::Material,
               "how a mesh looks: \"color\" (r, g, b, a), \"colors\" (named colour properties such as "
               "\"_EmissionColor\"), \"keywords\" (such as \"_EMISSION\"), \"texture\" (a Texture id)") {
    kind.read = [](tap::AssetReadContext& in) -> std::shared_ptr<tap::Asset> {
        auto m = std::make_shared<tap::Material>();
        const auto& e = in.entry();
        for (auto& [key, v] : e.items()) {
            // The texture is resolved after the loop; id and type are skipped so that they are not
            // reported as unknown keys.
            if (key == "id" || key == "type" || key == "texture") continue;
            if (key == "color") {
                tap::Rgba c;
                if (readColor(in, key, v, c)) m->setColor(c);
            } else if (key == "colors") {
                if (!v.is_object()) {
                    in.problem(key, "expected an object of named colours: {\"_EmissionColor\": [r, g, b, a]}");
                    continue;
                }
                for (auto& [name, c] : v.items()) {
                    tap::Rgba col;
                    // The problem is filed under a path such as "colors/_EmissionColor", and the
                    // other names are still read.
                    if (readColor(in, std::string(key) + "/" + name, c, col)) m->setColor(name, col);
                }
            } else if (key == "keywords") {
                if (!v.is_array()) {
                    in.problem(key, "expected an array of keyword names");
                    continue;
                }
                for (size_t i = 0; i < v.size(); ++i) {
                    if (v[i].is_string()) m->enableKeyword(v[i].get<std::string>());
                    else in.problem(std::string(key) + "/" + std::to_string(i), "expected a keyword name (a string)");
                }
            } else {
                in.problem(key, "unknown key '" + key + "' of a Material (known: color, colors, keywords, texture)");
            }
        }
        m->setTexture(in.assetAt<tap::Texture>("texture"));
        return m;
    };
    kind.write = [](const tap::Asset& a, tap::AssetWriteContext& out) {
        auto& m = static_cast<const tap::Material&>(a);
        auto& e = out.entry();
        e["color"] = colorJson(m.color());
        // colors() is a sorted map, so the names come out in the same order however they were set.
        if (!m.colors().empty()) {
            nlohmann::ordered_json cs = nlohmann::ordered_json::object();
            for (auto& [n, c] : m.colors()) cs[n] = colorJson(c);
            e["colors"] = std::move(cs);
        }
        if (!m.keywords().empty()) {
            nlohmann::ordered_json ks = nlohmann::ordered_json::array();
            for (auto& k : m.keywords()) ks.push_back(k);
            e["keywords"] = std::move(ks);
        }
        if (m.texture()) e["texture"] = out.idOf(m.texture());
    };
}
