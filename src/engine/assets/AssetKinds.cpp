/*
 * Keeps asset kinds in a map sorted by type name, filled by static registrations and then searched
 * by name or by object type.
 */
#include "engine/assets/AssetKinds.h"

#include <stdexcept>

namespace tap {

AssetKinds& AssetKinds::instance() {
    // Built on first call, so static registrations in other sources can run in any order.
    static AssetKinds kinds;
    return kinds;
}

void AssetKinds::add(AssetKind kind) {
    // Copied first, because `kind` is moved from in the next statement.
    std::string name = kind.typeName;
    if (!kinds_.emplace(name, std::move(kind)).second) throw std::logic_error("asset kind " + name + " registered twice");
}

const AssetKind* AssetKinds::find(std::string_view typeName) const {
    auto it = kinds_.find(typeName);
    return it == kinds_.end() ? nullptr : &it->second;
}

const AssetKind* AssetKinds::find(const Asset& asset) const {
    // The exact dynamic type: a subclass of a registered asset does not match.
    std::type_index t(typeid(asset));
    for (auto& [n, k] : kinds_)
        if (k.type == t) return &k;
    return nullptr;
}

std::string AssetKinds::closest(std::string_view typeName) const {
    std::vector<std::string_view> names;
    for (auto& [n, k] : kinds_) names.push_back(n);
    return closestName(typeName, names);
}

std::vector<const AssetKind*> AssetKinds::all() const {
    std::vector<const AssetKind*> out;
    // Map nodes stay put, so these pointers survive later add() calls.
    for (auto& [n, k] : kinds_) out.push_back(&k);
    return out;
}

}  // namespace tap
