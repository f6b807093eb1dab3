#include "engine/reflect/ComponentType.h"

#include <algorithm>
#include <stdexcept>

namespace tap {

std::string_view kindName(Kind k) {
    switch (k) {
        case Kind::Bool: return "bool";
        case Kind::Int: return "int";
        case Kind::Float: return "float";
        case Kind::String: return "string";
        case Kind::Vec2: return "Vec2";
        case Kind::Vec3: return "Vec3";
        case Kind::Rgba: return "Rgba";
        case Kind::Enum: return "enum";
        case Kind::ObjectRef: return "object";
        case Kind::ComponentRef: return "component";
        case Kind::AssetRef: return "asset";
        case Kind::Array: return "array";
        case Kind::Record: return "record";
    }
    return "?";
}

const FieldDesc* TypeDesc::field(std::string_view n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

std::string_view TypeDesc::enumName(int value) const {
    for (auto& [n, v] : enumValues)
        if (v == value) return n;
    return {};
}

bool TypeDesc::enumValue(std::string_view n, int& out) const {
    for (auto& [name, v] : enumValues)
        if (name == n) {
            out = v;
            return true;
        }
    return false;
}

const std::string& componentTypeName(const ComponentType& t) { return t.name(); }

bool ComponentType::derivesFrom(const ComponentType& other) const {
    for (const ComponentType* t = this; t; t = t->base_)
        if (t == &other) return true;
    return false;
}

std::unique_ptr<Component> ComponentType::create() const {
    if (!factory_) throw std::logic_error("component type " + name_ + " is abstract");
    return factory_();
}

const FieldDesc* ComponentType::field(std::string_view n) const {
    for (auto& f : fields_)
        if (f.name == n) return &f;
    return nullptr;
}

const MethodDesc* ComponentType::method(std::string_view n) const {
    for (const ComponentType* t = this; t; t = t->base_)
        for (auto& m : t->methods_)
            if (m.name == n) return &m;
    return nullptr;
}

bool ComponentType::call(Component& c, std::string_view m, const MethodArg& arg) const {
    const MethodDesc* d = method(m);
    if (!d) return false;
    d->call(c, arg);
    return true;
}

void ComponentType::setBase(const ComponentType* base) { base_ = base; }

void ComponentType::setFactory(std::function<std::unique_ptr<Component>()> f) {
    factory_ = std::move(f);
    if (factory_) prototype_ = factory_();
}

FieldMeta& ComponentType::addField(FieldDesc f) {
    if (field(f.name)) throw std::logic_error("field " + f.name + " registered twice on " + name_);
    fields_.push_back(std::move(f));
    return fields_.back().meta;
}

void ComponentType::addMethod(MethodDesc m) { methods_.push_back(std::move(m)); }

void ComponentType::finish() {
    if (finished_) return;
    finished_ = true;
    if (base_) {
        const_cast<ComponentType*>(base_)->finish();
        // A derived type lists its base's fields first. Offsets from the Component
        // base are the same in every type that contains the base.
        std::vector<FieldDesc> all = base_->fields_;
        for (auto& f : fields_)
            if (!base_->field(f.name)) all.push_back(f);
        fields_ = std::move(all);
        if (menu_.empty() && isAbstract()) menu_ = base_->menu_;
    }
    for (const ComponentType* t = this; t; t = t->base_)
        const_cast<ComponentType*>(t)->family_.push_back(this);
}

namespace detail {
void registerRoot(ComponentType& type, const ComponentType* base,
                  std::function<std::unique_ptr<Component>()> factory) {
    type.setBase(base);
    type.setFactory(std::move(factory));
    ComponentRegistry::instance().add(&type);
}
}  // namespace detail

ComponentRegistry& ComponentRegistry::instance() {
    static ComponentRegistry r;
    return r;
}

void ComponentRegistry::add(ComponentType* t) {
    if (!types_.emplace(t->name(), t).second)
        throw std::logic_error("component type " + t->name() + " registered twice");
    finished_ = false;
}

void ComponentRegistry::finishAll() const {
    if (finished_) return;
    for (auto& [n, t] : types_) t->finish();
    finished_ = true;
}

const ComponentType* ComponentRegistry::find(std::string_view name) const {
    finishAll();
    auto it = types_.find(name);
    return it == types_.end() ? nullptr : it->second;
}

std::vector<const ComponentType*> ComponentRegistry::all() const {
    finishAll();
    std::vector<const ComponentType*> out;
    for (auto& [n, t] : types_) out.push_back(t);
    return out;
}

size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            char ca = static_cast<char>(std::tolower(static_cast<unsigned char>(a[i - 1])));
            char cb = static_cast<char>(std::tolower(static_cast<unsigned char>(b[j - 1])));
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (ca == cb ? 0 : 1)});
        }
        std::swap(prev, cur);
    }
    return prev[b.size()];
}

std::string closestName(std::string_view name, const std::vector<std::string_view>& candidates) {
    std::string best;
    size_t bestD = static_cast<size_t>(-1);
    for (auto c : candidates) {
        size_t d = editDistance(name, c);
        if (d < bestD) {
            bestD = d;
            best = std::string(c);
        }
    }
    // Only suggest names that are plausibly what was meant.
    if (bestD > std::max<size_t>(2, name.size() / 2)) return {};
    return best;
}

std::string ComponentRegistry::closest(std::string_view name) const {
    std::vector<std::string_view> names;
    for (auto& [n, t] : types_) names.push_back(n);
    return closestName(name, names);
}

}  // namespace tap
