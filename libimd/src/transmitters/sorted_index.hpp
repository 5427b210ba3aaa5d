// A sorted multiset for "is anything within [lo, hi]?" queries while it grows.
// SPDX-License-Identifier: MIT
#pragma once

#include "memory.hpp"

#include <algorithm>
#include <cstddef>

namespace imd {

// Entries live in a large sorted run plus a small sorted run. New entries are
// merged into the small run; the small run is merged into the large one only
// when it has grown past about the square root of the large one, so growth
// stays cheap and every query is two binary searches.
// KeyOf maps an entry to its ordered key; entries with equal keys are all kept.
template <class Entry, class KeyOf> class SortedIndex {
public:
    using Key = decltype(KeyOf{}(Entry{}));

    // Adds the entries of batch (which is left in an unspecified state).
    void insert(Buffer<Entry>& batch) {
        if (batch.empty()) {
            return;
        }
        std::sort(batch.begin(), batch.end(), less);
        mergeInto(m_small, batch);
        std::size_t limit = 64;
        while (limit * limit < m_main.size() * 4) {
            limit *= 2;
        }
        if (m_small.size() > limit) {
            mergeInto(m_main, m_small);
            m_small.clear();
        }
    }

    // True when some entry has a key in [lo, hi] and satisfies accept.
    template <class Accept> bool any(Key lo, Key hi, Accept&& accept) const {
        return anyIn(m_main, lo, hi, accept) || anyIn(m_small, lo, hi, accept);
    }

private:
    struct Less {
        bool operator()(const Entry& a, const Entry& b) const noexcept {
            return KeyOf{}(a) < KeyOf{}(b);
        }
    };
    static constexpr Less less{};

    static void mergeInto(Buffer<Entry>& target, Buffer<Entry>& sortedBatch) {
        if (target.empty()) {
            target.swap(sortedBatch);
            return;
        }
        Buffer<Entry> merged(target.size() + sortedBatch.size());
        std::merge(target.begin(), target.end(), sortedBatch.begin(), sortedBatch.end(),
                   merged.begin(), less);
        target.swap(merged);
    }

    template <class Accept>
    static bool anyIn(const Buffer<Entry>& run, Key lo, Key hi, Accept& accept) {
        if (run.empty() || hi < lo) {
            return false;
        }
        auto it = std::partition_point(run.begin(), run.end(),
                                       [lo](const Entry& e) { return KeyOf{}(e) < lo; });
        for (; it != run.end() && KeyOf{}(*it) <= hi; ++it) {
            if (accept(*it)) {
                return true;
            }
        }
        return false;
    }

    Buffer<Entry> m_main;
    Buffer<Entry> m_small;
};

} // namespace imd
