#pragma once
// A uniform spatial hash of static colliders: which ones lie near a point, a box or
// along a ray, at a cost that does not grow with the number of colliders.

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "engine/math/Vec.h"

namespace tap {

struct PhysicsEntry;

struct CellRange {
    int lo[3] = {0, 0, 0};
    int hi[3] = {-1, -1, -1};
    uint64_t count() const {
        uint64_t n = 1;
        for (int i = 0; i < 3; ++i) n *= hi[i] >= lo[i] ? uint64_t(hi[i] - lo[i] + 1) : 0;
        return n;
    }
    bool operator==(const CellRange&) const = default;
};

class StaticGrid {
public:
    static constexpr float kCell = 4.0f;
    /// Colliders spanning more cells than this are kept outside the grid.
    static constexpr uint64_t kMaxCells = 64;

    static CellRange rangeOf(Vec3 lo, Vec3 hi);
    void insert(PhysicsEntry* e, const CellRange& r);
    void remove(PhysicsEntry* e, const CellRange& r);
    /// Calls `fn` for every entry in the cells of `r` (an entry may come more than once).
    /// A range of more cells than the grid holds (a huge body) is walked through the
    /// cells that hold something instead: the walk never costs more than the grid.
    template <class F>
    void forEach(const CellRange& r, F&& fn) const {
        if (r.count() > cells_.size()) {
            for (auto& [k, entries] : cells_) {
                const int x = coordOf(k >> 42), y = coordOf(k >> 21), z = coordOf(k);
                if (x < r.lo[0] || x > r.hi[0] || y < r.lo[1] || y > r.hi[1] || z < r.lo[2] || z > r.hi[2]) continue;
                for (PhysicsEntry* e : entries) fn(e);
            }
            return;
        }
        for (int x = r.lo[0]; x <= r.hi[0]; ++x)
            for (int y = r.lo[1]; y <= r.hi[1]; ++y)
                for (int z = r.lo[2]; z <= r.hi[2]; ++z) {
                    auto it = cells_.find(key(x, y, z));
                    if (it == cells_.end()) continue;
                    for (PhysicsEntry* e : it->second) fn(e);
                }
    }
    /// Walks the cells a segment passes, nearest first; `fn(entries, tEnter)` returns
    /// false to stop.
    void walkRay(Vec3 origin, Vec3 dir, float length,
                 const std::function<bool(const std::vector<PhysicsEntry*>&, float)>& fn) const;
    size_t cellCount() const { return cells_.size(); }

    static uint64_t key(int x, int y, int z) {
        auto k = [](int v) { return uint64_t(uint32_t(v + (1 << 20)) & 0x1fffff); };
        return (k(x) << 42) | (k(y) << 21) | k(z);
    }
    /// One coordinate of a key (the low 21 bits of `bits`).
    static int coordOf(uint64_t bits) { return int(bits & 0x1fffff) - (1 << 20); }
    /// The cell of a coordinate, clamped to what a key holds; NaN is cell 0.
    static int cellOf(float v);

private:
    std::unordered_map<uint64_t, std::vector<PhysicsEntry*>> cells_;
};

}  // namespace tap
