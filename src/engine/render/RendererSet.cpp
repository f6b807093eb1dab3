/*
 * Gives renderers their slots and records each join, leave and move twice: as a new stamp on the
 * slot and as an entry in a log. A change must raise version_ once and then call logged() once,
 * because changedSince() finds its place in the log by subtracting versions.
 */
#include "engine/render/RendererSet.h"

#include <algorithm>
#include <atomic>

#include "engine/render/MeshRenderer.h"
#include "engine/scene/Scene.h"

namespace tap {

namespace {
std::atomic<uint64_t> nextSetId{1};
}

RendererSet::RendererSet() : id_(nextSetId.fetch_add(1)) {}

RendererSet& RendererSet::of(Scene& scene) { return scene.data<RendererSet>(); }

void RendererSet::add(MeshRenderer& r) {
    if (r.slot_ >= 0) return;
    uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = static_cast<uint32_t>(entries_.size());
        entries_.emplace_back();
    }
    entries_[slot] = {&r, ++version_};
    logged(slot);
    r.slot_ = static_cast<int32_t>(slot);
    r.set_ = this;
}

void RendererSet::remove(MeshRenderer& r) {
    if (r.slot_ < 0) return;
    auto slot = static_cast<uint32_t>(r.slot_);
    entries_[slot] = {nullptr, ++version_};
    logged(slot);
    free_.push_back(slot);
    r.slot_ = -1;
    r.set_ = nullptr;
}

void RendererSet::touch(const MeshRenderer& r) {
    if (r.slot_ < 0) return;
    entries_[static_cast<size_t>(r.slot_)].stamp = ++version_;
    logged(static_cast<uint32_t>(r.slot_));
}

void RendererSet::logged(uint32_t slot) {
    // Forgotten now and then: a cache that falls behind that far walks the entries once.
    if (log_.size() >= std::max<size_t>(65536, entries_.size() * 2)) {
        log_.clear();
        // version_ already counts the change about to be logged, so the base is one below it.
        logBase_ = version_ - 1;
    }
    log_.push_back(slot);
}

bool RendererSet::changedSince(uint64_t since, const uint32_t*& first, size_t& count) const {
    if (since < logBase_ || since > version_) return false;
    // With logBase_ 1 and version_ 4 the log holds three slots; since = 2 skips one and returns
    // two. The pointer lasts only until the next logged change.
    const size_t from = static_cast<size_t>(since - logBase_);
    first = log_.data() + from;
    count = log_.size() - from;
    return true;
}

}  // namespace tap
