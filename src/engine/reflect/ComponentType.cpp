/*
 * Holds the run-time side of component registration: it stores what a type registers under its
 * name, joins it with its base type on first use, and answers lookups by name. Registration comes
 * first, through registerRoot and the add and set calls, and may name a base that registers later.
 * The first query that needs joined data goes through ready() or finishAll(), which run finish()
 * on the types: join() copies in the base's fields and commands, then check() tests the result. A
 * refusal is kept as text and thrown again on later queries. The edit-distance functions at the
 * end pick suggestions for misspelt names.
 */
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
    // Reached only by a value outside the enumeration.
    return "?";
}

const FieldDesc* TypeDesc::field(std::string_view n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

// When two names share a value, the one declared first is returned.
std::string_view TypeDesc::enumName(int value) const {
    for (auto& [n, v] : enumValues)
        if (v == value) return n;
    return {};
}

// The match is exact, case included, and `out` is left untouched when it fails.
bool TypeDesc::enumValue(std::string_view n, int& out) const {
    for (auto& [name, v] : enumValues)
        if (name == n) {
            out = v;
            return true;
        }
    return false;
}

const std::string& componentTypeName(const ComponentType& t) { return t.name(); }

// Comparing addresses is enough because mutableComponentType<T>() holds a single ComponentType per
// T. A type derives from itself here.
bool ComponentType::derivesFrom(const ComponentType& other) const {
    for (const ComponentType* t = this; t; t = t->base_)
        if (t == &other) return true;
    return false;
}

std::unique_ptr<Component> ComponentType::create() const {
    if (!factory_) throw std::logic_error("component type " + name_ + " is abstract");
    return factory_();
}

void* FieldDesc::at(void* owner) const {
    if (!place) throw std::logic_error("field " + name + " is a property: it has no place, use read() and write()");
    return place(owner);
}

// Code that runs inside finishAll() may come here only for a type whose finished_ is already set:
// otherwise it would call finishAll() again and lock a mutex its own thread holds.
const ComponentType& ComponentType::ready() const {
    if (!finished_) ComponentRegistry::instance().finishAll();
    // A type outside the registry (made by hand) finishes on its own; a refused one
    // throws again.
    if (!finished_ || !error_.empty()) const_cast<ComponentType*>(this)->finish();
    return *this;
}

const FieldDesc* ComponentType::field(std::string_view n) const {
    for (auto& f : fields())
        if (f.name == n) return &f;
    return nullptr;
}

// Walks from the type towards its base, so a method registered again on a derived type hides the
// base's. It reads methods_ without ready(), which lets check() call it while the type is being
// finished.
const MethodDesc* ComponentType::method(std::string_view n) const {
    for (const ComponentType* t = this; t; t = t->base_)
        for (auto& m : t->methods_)
            if (m.name == n) return &m;
    return nullptr;
}

// True means only that the name was found. `c` must be of this type, since the wrappers from
// TypeBuilder cast without a check. They also pass a default value when `arg` holds another type:
// an int 3 given to a float method arrives as 0.
bool ComponentType::call(Component& c, std::string_view m, const MethodArg& arg) const {
    const MethodDesc* d = method(m);
    if (!d) return false;
    d->call(c, arg);
    return true;
}

void ComponentType::setBase(const ComponentType* base) { base_ = base; }

void ComponentType::setFactory(std::function<std::unique_ptr<Component>()> f) {
    factory_ = std::move(f);
    // Constructs a component right away, during registration and before the type's reflect() body
    // has run.
    if (factory_) prototype_ = factory_();
}

// The returned reference points into a vector, so it holds only until the next addField(). Only
// this type's own fields are compared here; a clash with the base is found in join(), when the
// base is sure to be complete.
FieldMeta& ComponentType::addField(FieldDesc f) {
    for (auto& g : fields_)
        if (g.name == f.name) throw std::logic_error("field " + f.name + " registered twice on " + name_);
    fields_.push_back(std::move(f));
    return fields_.back().meta;
}

void ComponentType::addMethod(MethodDesc m) { methods_.push_back(std::move(m)); }

void ComponentType::finish() {
    if (!finished_) {
        // Set before the work, so that a failed join is not run a second time over fields it has
        // already moved from.
        finished_ = true;
        try {
            join();
            check();
        } catch (const std::logic_error& e) {
            error_ = e.what();
        }
    }
    // A refused registration stays refused, however often it is asked for.
    if (!error_.empty()) throw std::logic_error(error_);
}

void ComponentType::join() {
    if (base_) {
        // A base's ComponentType exists as soon as a derived type names it, so only this flag
        // tells whether the base was itself registered.
        if (!base_->registered_)
            throw std::logic_error("component type " + name_ + " names " + base_->name_ +
                                   " as its base, which is not registered (TAP_REGISTER(" + base_->name_ + ", ...))");
        // The base must be finished first: its fields_ then already include those of its own
        // bases, and the field() call below finds it ready. If the base was refused, this throws
        // and the base's message becomes this type's error too.
        const_cast<ComponentType*>(base_)->finish();
        // A derived type lists its base's fields and commands first. A base field is
        // reached through the base class, so it is the same field in every member of
        // the family.
        std::vector<FieldDesc> all = base_->fields_;
        for (auto& f : fields_) {
            if (base_->field(f.name))
                throw std::logic_error("field " + f.name + " of " + name_ + " is registered on its base " +
                                       base_->name_ + " too");
            all.push_back(std::move(f));
        }
        fields_ = std::move(all);
        std::vector<CommandDesc> commands = base_->commands_;
        commands.insert(commands.end(), commands_.begin(), commands_.end());
        commands_ = std::move(commands);
        if (menu_.empty() && isAbstract()) menu_ = base_->menu_;
    }
    // Adds this type to its own family and to that of each type above it, so a lookup by base type
    // also finds indirect descendants.
    for (const ComponentType* t = this; t; t = t->base_)
        const_cast<ComponentType*>(t)->family_.push_back(this);
}

void ComponentType::check() const {
    // The parameter `method` hides the member function, hence this->method().
    auto callable = [&](const std::string& what, const std::string& method) {
        const MethodDesc* m = this->method(method);
        if (!m)
            throw std::logic_error("component type " + name_ + ": " + what + " calls method '" + method +
                                   "', which is not registered (t.method(\"" + method + "\", ...))");
        if (m->hasArg)
            throw std::logic_error("component type " + name_ + ": " + what + " calls method '" + method +
                                   "', which takes an argument; commands and menu items pass none");
    };
    // The list already holds the base's commands, so a label that repeats an inherited one is
    // refused as well.
    for (size_t i = 0; i < commands_.size(); ++i) {
        const CommandDesc& c = commands_[i];
        for (size_t j = 0; j < i; ++j)
            if (commands_[j].label == c.label)
                throw std::logic_error("component type " + name_ + ": two commands are labelled \"" + c.label + "\"");
        callable("command \"" + c.label + "\"", c.method);
    }
    for (auto& f : fields_)
        for (auto& [label, method] : f.meta.menuItems) callable("menu item \"" + label + "\" of field " + f.name, method);
}

namespace detail {
// The registration body runs after this returns, so nothing may finish the registry in between:
// fields added after finish() would miss the join.
void registerRoot(ComponentType& type, const ComponentType* base,
                  std::function<std::unique_ptr<Component>()> factory) {
    type.setBase(base);
    type.setFactory(std::move(factory));
    type.setRegistered();
    ComponentRegistry::instance().add(&type);
}
}  // namespace detail

ComponentRegistry& ComponentRegistry::instance() {
    // Built on first call, so registrations running in static initialisers find it ready whatever
    // their order across source files.
    static ComponentRegistry r;
    return r;
}

void ComponentRegistry::add(ComponentType* t) {
    if (!types_.emplace(t->name(), t).second)
        throw std::logic_error("component type " + t->name() + " registered twice");
    // Makes the next finishAll() run again for the newcomer; types already finished return at
    // once.
    finished_ = false;
}

void ComponentRegistry::finishAll() const {
    // The acquire load pairs with the release store below, so a thread that skips the lock still
    // sees the joined types. The second test, under the lock, catches a thread that waited while
    // another did the work.
    if (finished_.load(std::memory_order_acquire)) return;
    std::lock_guard lock(finishing_);
    if (finished_.load(std::memory_order_relaxed)) return;
    // Name order is fine here because join() finishes a base before its derived type. If a type is
    // refused, the exception leaves finished_ false and the next call throws again.
    for (auto& [n, t] : types_) t->finish();
    finished_.store(true, std::memory_order_release);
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

// Levenshtein distance ignoring case, keeping two rows instead of the full table: "Sped" to
// "speed" is 1, a single insertion.
size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // std::tolower is undefined for negative values, which a plain char may hold for
            // non-ASCII bytes.
            char ca = static_cast<char>(std::tolower(static_cast<unsigned char>(a[i - 1])));
            char cb = static_cast<char>(std::tolower(static_cast<unsigned char>(b[j - 1])));
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (ca == cb ? 0 : 1)});
        }
        std::swap(prev, cur);
    }
    // The last swap left the finished row in prev. With `a` empty the loop never runs and this
    // gives b.size().
    return prev[b.size()];
}

std::string closestName(std::string_view name, const std::vector<std::string_view>& candidates) {
    // Only names plausibly meant are suggested: at most `limit` edits away. A candidate
    // whose length differs by more cannot be that close and is not measured, and the
    // whole search measures at most kBudget cells (a few milliseconds): a megabyte of
    // name, or thousands of long ones, cannot make a report slow.
    const size_t limit = std::max<size_t>(2, name.size() / 2);
    constexpr size_t kBudget = size_t(1) << 22;
    size_t spent = 0;
    std::string best;
    size_t bestD = static_cast<size_t>(-1);
    for (auto c : candidates) {
        const size_t gap = c.size() > name.size() ? c.size() - name.size() : name.size() - c.size();
        // The distance is never smaller than the length gap, so a gap of bestD or more cannot
        // improve on the best. For "Sped" the limit is 2, and a name of seven letters is skipped.
        if (gap > limit || gap >= bestD) continue;
        const size_t cost = (name.size() + 1) * (c.size() + 1);
        // Goes on rather than stopping, as a shorter candidate may still fit. Two names of 2047
        // characters cost 2048 * 2048 cells, exactly the whole budget.
        if (cost > kBudget - spent) continue;
        spent += cost;
        size_t d = editDistance(name, c);
        // On a tie the earlier candidate stays.
        if (d < bestD) {
            bestD = d;
            best = std::string(c);
        }
    }
    // Also covers the case where nothing was measured, as bestD is then still the largest size_t.
    if (bestD > limit) return {};
    return best;
}

// Does not finish the registry, so it can still suggest a name after a registration was refused.
std::string ComponentRegistry::closest(std::string_view name) const {
    std::vector<std::string_view> names;
    for (auto& [n, t] : types_) names.push_back(n);
    return closestName(name, names);
}

}  // namespace tap
