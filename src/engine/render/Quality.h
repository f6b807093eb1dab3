#pragma once
// The graphics quality levels: six, from the lowest (0) to the highest (5), named by
// the project file. They belong to the program, not to a scene: a level set stays
// over scene loads.
//
//   world.service<Quality>().setLevel(2);

#include <array>
#include <string>

#include "engine/world/Service.h"

namespace tap {

class Quality : public WorldService {
public:
    static constexpr auto kPhases = kNoPhases;
    static constexpr int kCount = 6;
    explicit Quality(World& world);

    int level() const { return level_; }
    /// Out-of-range indexes are clamped to 0..5.
    void setLevel(int index);
    int count() const { return kCount; }
    /// The name of a level ("Very Low" ... "Ultra" unless the project names them);
    /// empty for an index outside 0..5.
    const std::string& name(int index) const;
    void setNames(const std::array<std::string, kCount>& names) { names_ = names; }
    const std::array<std::string, kCount>& names() const { return names_; }

private:
    std::array<std::string, kCount> names_;
    int level_ = 3;
};

}  // namespace tap
