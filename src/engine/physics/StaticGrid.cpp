/*
 * Buckets physics entries into cubic cells, so that colliders near a place or along a ray can be
 * found without scanning them all. Bounds become a range of cell indices, and an entry is listed
 * in each cell of its range. Removal must get the same range as insertion, or the entry stays
 * listed in the cells left out.
 */
#include "engine/physics/StaticGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tap {

int StaticGrid::cellOf(float v) {
    // Floor keeps cells equal in size across zero: -0.5 * kCell gives cell -1, where a plain cast
    // would give 0.
    float c = std::floor(v / kCell);
    constexpr float kLimit = float((1 << 20) - 1);
    if (std::isnan(c)) return 0;  // clamp would pass NaN on to the cast
    return int(std::clamp(c, -kLimit, kLimit));
}

CellRange StaticGrid::rangeOf(Vec3 lo, Vec3 hi) {
    CellRange r;
    const float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
    for (int i = 0; i < 3; ++i) {
        r.lo[i] = cellOf(l[i]);
        r.hi[i] = cellOf(h[i]);
    }
    return r;
}

void StaticGrid::insert(PhysicsEntry* e, const CellRange& r) {
    for (int x = r.lo[0]; x <= r.hi[0]; ++x)
        for (int y = r.lo[1]; y <= r.hi[1]; ++y)
            for (int z = r.lo[2]; z <= r.hi[2]; ++z) cells_[key(x, y, z)].push_back(e);
}

void StaticGrid::remove(PhysicsEntry* e, const CellRange& r) {
    for (int x = r.lo[0]; x <= r.hi[0]; ++x)
        for (int y = r.lo[1]; y <= r.hi[1]; ++y)
            for (int z = r.lo[2]; z <= r.hi[2]; ++z) {
                auto it = cells_.find(key(x, y, z));
                if (it == cells_.end()) continue;
                auto& v = it->second;
                auto pos = std::find(v.begin(), v.end(), e);
                // Order within a cell is not kept: the last entry fills the gap, so nothing
                // shifts.
                if (pos != v.end()) {
                    *pos = v.back();
                    v.pop_back();
                }
                // Must come last, since erasing the cell destroys v.
                if (v.empty()) cells_.erase(it);
            }
}

void StaticGrid::walkRay(Vec3 origin, Vec3 dir, float length,
                         const std::function<bool(const std::vector<PhysicsEntry*>&, float)>& fn) const {
    // Amanatides and Woo: step from cell to cell along the ray.
    const float o[3] = {origin.x, origin.y, origin.z}, d[3] = {dir.x, dir.y, dir.z};
    int cell[3], stepDir[3];
    float tMax[3], tDelta[3];
    constexpr float kInf = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 3; ++i) {
        cell[i] = cellOf(o[i]);
        if (d[i] > 0) {
            stepDir[i] = 1;
            // Where the ray meets its next boundary on this axis: going up from cell 2 that is 3 *
            // kCell, going down 2 * kCell.
            tMax[i] = ((float(cell[i]) + 1) * kCell - o[i]) / d[i];
            tDelta[i] = kCell / d[i];
        } else if (d[i] < 0) {
            stepDir[i] = -1;
            tMax[i] = (float(cell[i]) * kCell - o[i]) / d[i];
            tDelta[i] = -kCell / d[i];
        } else {
            stepDir[i] = 0;
            tMax[i] = kInf;
            tDelta[i] = kInf;
        }
    }
    float tEnter = 0;
    // A ray crosses at most this many cells; the bound guards against float stalls. No
    // ray crosses more cells than a key can name (2^21 along each axis).
    if (!(length >= 0)) return;
    // Three axes can each step once per cell of length: 10 cells allow 38 steps.
    const int maxSteps = int(std::min(length / kCell, float(1 << 21))) * 3 + 8;
    for (int n = 0; n < maxSteps && tEnter <= length; ++n) {
        auto it = cells_.find(key(cell[0], cell[1], cell[2]));
        // An entry spanning several crossed cells reaches fn once for each. Returning false ends
        // the walk.
        if (it != cells_.end() && !fn(it->second, tEnter)) return;
        int axis = tMax[0] < tMax[1] ? (tMax[0] < tMax[2] ? 0 : 2) : (tMax[1] < tMax[2] ? 1 : 2);
        tEnter = tMax[axis];
        cell[axis] += stepDir[axis];
        tMax[axis] += tDelta[axis];
    }
}

}  // namespace tap
