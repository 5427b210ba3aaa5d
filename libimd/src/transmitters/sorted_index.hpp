// A sorted multiset for "is anything within [lo, hi]?" queries while it grows.
// SPDX-License-Identifier: MIT
#pragma once

#include "memory.hpp"

#include <algorithm>
#include <cstddef>

namespace imd {

// Entries live in sorted runs, stored one after another, each more than twice as long as the
// next. A batch of new entries becomes a run of its own; while the last run is at least half
// as long as the one before, the two are merged. An entry is thus copied about log2(total /
// batch) times over the life of the index, never the whole index per batch, and a query is one
// binary search per run (at most about that many runs). Started again, the index keeps its
// storage.
// KeyOf maps an entry to its ordered key; entries with equal keys are all kept.
template <class Entry, class KeyOf> class SortedIndex {
public:
    using Key = decltype(KeyOf{}(Entry{}));

    void start() {
        m_entries.clear();
        m_ends.clear();
    }

    // Adds the entries of batch (which is left in an unspecified state).
    void insert(Buffer<Entry>& batch) {
        if (batch.empty()) {
            return;
        }
        std::sort(batch.begin(), batch.end(), less);
        m_entries.insert(m_entries.end(), batch.begin(), batch.end());
        m_ends.push_back(m_entries.size());
        while (m_ends.size() >= 2) {
            const std::size_t n = m_ends.size();
            const std::size_t a0 = n >= 3 ? m_ends[n - 3] : 0;
            const std::size_t a1 = m_ends[n - 2];
            const std::size_t b1 = m_ends[n - 1];
            if ((b1 - a1) * 2 < a1 - a0) {
                break;
            }
            mergeLastTwo(a0, a1, b1);
            m_ends.pop_back();
            m_ends.back() = b1;
        }
    }

    // True when some entry has a key in [lo, hi] and satisfies accept.
    template <class Accept> bool any(Key lo, Key hi, Accept&& accept) const {
        if (hi < lo) {
            return false;
        }
        std::size_t begin = 0;
        for (std::size_t end : m_ends) {
            const Entry* first = m_entries.data() + begin;
            const Entry* last = m_entries.data() + end;
            const Entry* it =
                std::partition_point(first, last, [lo](const Entry& e) { return KeyOf{}(e) < lo; });
            for (; it != last && KeyOf{}(*it) <= hi; ++it) {
                if (accept(*it)) {
                    return true;
                }
            }
            begin = end;
        }
        return false;
    }

private:
    struct Less {
        bool operator()(const Entry& a, const Entry& b) const noexcept {
            return KeyOf{}(a) < KeyOf{}(b);
        }
    };
    static constexpr Less less{};

    // Merges the runs [a0, a1) and [a1, b1) in place: the later run moves aside and the merge
    // fills the space from the back.
    void mergeLastTwo(std::size_t a0, std::size_t a1, std::size_t b1) {
        m_aside.assign(m_entries.begin() + static_cast<std::ptrdiff_t>(a1),
                       m_entries.begin() + static_cast<std::ptrdiff_t>(b1));
        Entry* out = m_entries.data() + b1;
        Entry* a = m_entries.data() + a1;
        Entry* const aBegin = m_entries.data() + a0;
        const Entry* b = m_aside.data() + m_aside.size();
        const Entry* const bBegin = m_aside.data();
        while (b != bBegin) {
            if (a != aBegin && less(b[-1], a[-1])) {
                *--out = *--a;
            } else {
                *--out = *--b;
            }
        }
    }

    Buffer<Entry> m_entries;
    Vec<std::size_t> m_ends; // end of each run
    Buffer<Entry> m_aside;
};

} // namespace imd
