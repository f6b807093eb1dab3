#pragma once
// Slot + generation handles. A table hands out slots; freeing a slot bumps its
// generation, so an old handle to it reads as empty and can never dangle.
// Storage is paged and pages never move, so reading is safe while another thread
// (a background scene load) allocates.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tap {

struct Handle {
    uint32_t slot = 0;  // 0 is never handed out: a default handle is empty
    uint32_t gen = 0;
    bool operator==(const Handle&) const = default;
    explicit operator bool() const { return slot != 0; }
};

template <class T>
class HandleTable {
public:
    static HandleTable& instance() {
        static HandleTable table;
        return table;
    }

    Handle add(T* item) {
        std::lock_guard lock(mutex_);
        uint32_t slot;
        if (!free_.empty()) {
            slot = free_.back();
            free_.pop_back();
        } else {
            slot = next_++;
            size_t page = slot / kPage;
            if (page >= pages_.size()) throw std::length_error("too many handles");
            if (!pages_[page]) pages_[page] = std::make_unique<Entry[]>(kPage);
        }
        Entry& e = entry(slot);
        e.item.store(item, std::memory_order_release);
        return {slot, e.gen.load(std::memory_order_relaxed)};
    }

    void remove(Handle h) {
        std::lock_guard lock(mutex_);
        Entry* e = find(h);
        if (!e) return;
        e->item.store(nullptr, std::memory_order_release);
        e->gen.fetch_add(1, std::memory_order_acq_rel);
        free_.push_back(h.slot);
    }

    T* get(Handle h) const {
        if (h.slot == 0 || h.slot >= next_.load(std::memory_order_acquire)) return nullptr;
        const Entry& e = entry(h.slot);
        if (e.gen.load(std::memory_order_acquire) != h.gen) return nullptr;
        return e.item.load(std::memory_order_acquire);
    }

private:
    static constexpr uint32_t kPage = 4096;
    static constexpr size_t kPages = 4096;  // 16M live handles of a kind
    struct Entry {
        std::atomic<T*> item{nullptr};
        std::atomic<uint32_t> gen{1};
    };

    HandleTable() = default;
    Entry& entry(uint32_t slot) const { return pages_[slot / kPage][slot % kPage]; }
    Entry* find(Handle h) {
        if (h.slot == 0 || h.slot >= next_) return nullptr;
        Entry& e = entry(h.slot);
        return e.gen == h.gen ? &e : nullptr;
    }

    std::mutex mutex_;
    std::array<std::unique_ptr<Entry[]>, kPages> pages_{};
    std::vector<uint32_t> free_;
    std::atomic<uint32_t> next_{1};
};

}  // namespace tap
