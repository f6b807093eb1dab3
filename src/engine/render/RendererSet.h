#pragma once
// The MeshRenderers of a scene that are switched on (enabled, on an active object),
// with a stamp on each that changes whenever the renderer joins, leaves or its object
// moves. Drawing caches compare stamps with the last ones they saw to find what to
// rebuild, instead of walking every object each frame.
//
// Slots are stable: a renderer keeps its slot while it is in the set, and a freed
// slot is reused by a later renderer (its stamp changes, so a cache sees the change).
// The fields a renderer holds (mesh, material, shadow flags) are public and change
// without notice; caches check those themselves.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tap {

class MeshRenderer;
class Scene;

class RendererSet {
public:
    struct Entry {
        MeshRenderer* renderer = nullptr;  // null while the slot is free
        uint64_t stamp = 0;                // the set's version at the slot's last change
    };

    RendererSet();
    /// The set of `scene` (made on first use).
    static RendererSet& of(Scene& scene);

    /// Tells caches apart: every set made in the program has its own id.
    uint64_t id() const { return id_; }
    /// Bumped by every change; equal to the last one seen means nothing changed.
    uint64_t version() const { return version_; }
    const std::vector<Entry>& entries() const { return entries_; }
    /// The slots changed after version `since` (some may come more than once), so a
    /// cache that saw `since` need not walk every entry; false when the set no longer
    /// remembers that far back (then every entry's stamp must be looked at).
    bool changedSince(uint64_t since, const uint32_t*& first, size_t& count) const;

    // Called by MeshRenderer's engine hooks.
    void add(MeshRenderer& r);
    void remove(MeshRenderer& r);
    void touch(const MeshRenderer& r);

private:
    uint64_t id_;
    uint64_t version_ = 1;
    std::vector<Entry> entries_;
    std::vector<uint32_t> free_;
    // Every change's slot, in order: log_[i] changed at version logBase_ + i + 1.
    std::vector<uint32_t> log_;
    uint64_t logBase_ = 1;
    void logged(uint32_t slot);
};

}  // namespace tap
