// A conflict graph whose adjacency lists are computed when a vertex is first
// touched and then kept, for pools whose whole graph would not fit the time
// or memory given: the search only ever looks at the members, their
// neighbours and the candidates it draws, so it can start at once and pays
// for the lists it needs.
//
// The lists are shared by the workers: the first list published for a vertex
// wins (a lock-free compare-and-swap; a loser frees its own copy, which holds
// the same neighbours). Past `max_entries` remembered neighbours, lists are
// computed on every touch and not kept. No R in here.
#ifndef KORVANIXTOOLS_DESIGN_LAZY_GRAPH_H
#define KORVANIXTOOLS_DESIGN_LAZY_GRAPH_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class LazyNeighbours {
public:
    LazyNeighbours(uint32_t vertices, double max_entries)
        : size_(vertices), slots_(new std::atomic<const std::vector<uint32_t>*>[vertices]),
          max_entries_(max_entries) {
        for (uint32_t v = 0; v < vertices; ++v) slots_[v].store(nullptr, std::memory_order_relaxed);
    }
    ~LazyNeighbours() {
        for (uint32_t v = 0; v < size_; ++v) delete slots_[v].load(std::memory_order_relaxed);
    }
    LazyNeighbours(const LazyNeighbours&) = delete;
    LazyNeighbours& operator=(const LazyNeighbours&) = delete;

    uint32_t size() const { return size_; }

    // v's list, or nullptr when none is kept yet.
    const std::vector<uint32_t>* kept(uint32_t v) const { return slots_[v].load(std::memory_order_acquire); }

    // Keeps a copy of `list` as v's unless the budget is spent; returns the
    // list kept for v (this one or one published before), or nullptr.
    const std::vector<uint32_t>* keep(uint32_t v, const std::vector<uint32_t>& list) {
        // A list's own bookkeeping counts as a few entries.
        const uint64_t cost = list.size() + 8;
        if (static_cast<double>(entries_.fetch_add(cost, std::memory_order_relaxed) + cost) > max_entries_) {
            entries_.fetch_sub(cost, std::memory_order_relaxed);
            return kept(v);
        }
        std::unique_ptr<const std::vector<uint32_t>> copy(new std::vector<uint32_t>(list));
        const std::vector<uint32_t>* expected = nullptr;
        if (slots_[v].compare_exchange_strong(expected, copy.get(), std::memory_order_acq_rel)) return copy.release();
        entries_.fetch_sub(cost, std::memory_order_relaxed);
        return expected;
    }

private:
    uint32_t size_;
    std::unique_ptr<std::atomic<const std::vector<uint32_t>*>[]> slots_;
    std::atomic<uint64_t> entries_{0};
    double max_entries_;
};

// One worker's view of the shared lists, as the graph the local search
// takes. `Compute` (the worker's own, with its own metric) writes v's
// neighbours into a vector: compute(v, out).
template <class Compute>
class LazyGraph {
public:
    LazyGraph(LazyNeighbours& shared, Compute compute) : shared_(shared), compute_(std::move(compute)) {}

    uint32_t size() const { return shared_.size(); }

    // The worker's own list maker, to set how it may be stopped.
    Compute& compute() { return compute_; }

    // Calls f(u) for each neighbour u of v; f may itself look at other
    // vertices' neighbours.
    template <class F>
    void for_each(uint32_t v, F&& f) const {
        const std::vector<uint32_t>* list = shared_.kept(v);
        std::vector<uint32_t> fresh;
        if (list == nullptr) {
            compute_(v, fresh);
            list = shared_.keep(v, fresh);
            if (list == nullptr) list = &fresh;
        }
        for (uint32_t u : *list) f(u);
    }

private:
    LazyNeighbours& shared_;
    mutable Compute compute_;
};

#endif
