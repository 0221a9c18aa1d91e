// Demultiplexing on threads with R's thread as the watcher.
#include "assign_reads.h"

#include <Rcpp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace {

void check_interrupt(void*) { R_CheckUserInterrupt(); }

// Whether the user asked R to stop. R_CheckUserInterrupt jumps when an
// interrupt is pending; R_ToplevelExec catches that jump inside its own
// context, so no C++ frame is skipped. Call on R's thread only.
bool r_interrupt_pending() { return R_ToplevelExec(check_interrupt, nullptr) == FALSE; }

// How often R's thread looks at R's interrupt flag while workers run.
constexpr std::chrono::milliseconds kWatchInterval(50);

// Reads R's thread puts in place between two wake-ups of waiting workers.
constexpr std::size_t kFillBlock = 8192;

// What the workers share. Each takes the next range of reads in turn, so the
// ranges even out over threads whatever a read costs.
struct Work {
    Work(const korvanix::Demultiplexer& demux, const std::vector<std::string>& reads,
         korvanix::Assignment* out, std::size_t range, bool want_runner_up)
        : demux(demux), reads(reads), out(out), range(range), want_runner_up(want_runner_up),
          done((reads.size() + range - 1) / range, 0) {}

    const korvanix::Demultiplexer& demux;
    const std::vector<std::string>& reads;
    korvanix::Assignment* out;
    const std::size_t range;
    const bool want_runner_up;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};

    std::mutex mutex;                 // guards everything below
    std::condition_variable filled;   // more reads are in place, or stop
    std::condition_variable finished; // a range is final, or a worker has left
    std::size_t ready = 0;            // reads [0, ready) are in place
    std::vector<char> done;           // per range: its results are final
    int running = 0;
    std::exception_ptr error;         // the first failure of any worker
};

void assign_range(const korvanix::Demultiplexer& demux, const std::vector<std::string>& reads,
                  std::size_t begin, std::size_t end, korvanix::Assignment* out,
                  korvanix::Interrupt& interrupt, bool want_runner_up) {
    if (want_runner_up)
        demux.assign(reads, begin, end, out, interrupt);
    else
        demux.assign_nearest(reads, begin, end, out, interrupt);
}

// Raises the stop flag where waiting workers are sure to see it.
void raise_stop(Work& w) {
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.stop.store(true);
    }
    w.filled.notify_all();
}

void work(Work& w) {
    korvanix::FlagInterrupt interrupt(w.stop);
    const std::size_t n = w.reads.size();
    try {
        while (!w.stop.load(std::memory_order_relaxed)) {
            // At most one extra range per worker is taken past the end, so
            // next cannot overflow.
            const std::size_t begin = w.next.fetch_add(w.range, std::memory_order_relaxed);
            if (begin >= n) break;
            const std::size_t end = std::min(n, begin + w.range);
            {
                std::unique_lock<std::mutex> lock(w.mutex);
                w.filled.wait(lock, [&] { return w.ready >= end || w.stop.load(); });
            }
            if (w.stop.load()) break;
            assign_range(w.demux, w.reads, begin, end, w.out + begin, interrupt,
                         w.want_runner_up);
            {
                std::lock_guard<std::mutex> lock(w.mutex);
                w.done[begin / w.range] = 1;
            }
            w.finished.notify_one();
        }
    } catch (const korvanix::Interrupted&) {
        // The stop flag was raised: by R's thread, or after another failure.
    } catch (...) {
        {
            std::lock_guard<std::mutex> lock(w.mutex);
            if (!w.error) w.error = std::current_exception();
        }
        raise_stop(w);
    }
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        --w.running;
    }
    w.finished.notify_one();
}

// Reads per range: about 64 ranges per thread, within [16, 4096].
std::size_t range_size(std::size_t reads, int threads) {
    const std::size_t share = reads / (static_cast<std::size_t>(threads) * 64);
    return std::max<std::size_t>(16, std::min<std::size_t>(4096, share));
}

// R's thread while the workers run: fills the reads block by block, then
// takes the ranges in order as they become final, looking at R's interrupt
// flag at least every kWatchInterval. Returns whether the user interrupted.
bool feed_and_watch(Work& w, ReadFeed& feed) {
    const std::size_t n = w.reads.size();
    const std::size_t ranges = w.done.size();
    using Clock = std::chrono::steady_clock;
    Clock::time_point last_look = Clock::now();
    // R's check may run R code (event handlers): never under the lock.
    auto interrupted_now = [&] {
        last_look = Clock::now();
        if (!r_interrupt_pending()) return false;
        raise_stop(w);
        return true;
    };
    for (std::size_t begin = 0; begin < n && !w.stop.load();) {
        const std::size_t end = std::min(n, begin + kFillBlock);
        feed.fill(begin, end);
        {
            std::lock_guard<std::mutex> lock(w.mutex);
            w.ready = end;
        }
        w.filled.notify_all();
        begin = end;
        if (Clock::now() - last_look >= kWatchInterval && interrupted_now()) return true;
    }
    std::size_t taken = 0;
    std::unique_lock<std::mutex> lock(w.mutex);
    for (;;) {
        while (taken < ranges && w.done[taken]) {
            lock.unlock();
            const std::size_t begin = taken * w.range;
            feed.take(begin, std::min(n, begin + w.range));
            lock.lock();
            ++taken;
        }
        if (taken == ranges || w.running == 0) return false;
        w.finished.wait_for(lock, kWatchInterval);
        if (Clock::now() - last_look >= kWatchInterval) {
            lock.unlock();
            if (interrupted_now()) return true;
            lock.lock();
        }
    }
}

// The feed of reads that are in place already and of results nobody takes
// before the end.
class NoFeed : public ReadFeed {
public:
    void fill(std::size_t, std::size_t) override {}
    void take(std::size_t, std::size_t) override {}
};

}  // namespace

void RInterrupt::poll() {
    if (r_interrupt_pending()) throw Rcpp::internal::InterruptedException();
}

void assign_reads(const korvanix::Demultiplexer& demux, const std::vector<std::string>& reads,
                  std::vector<korvanix::Assignment>& out, int threads, bool want_runner_up) {
    NoFeed none;
    assign_reads(demux, reads, out, threads, none, want_runner_up);
}

void assign_reads(const korvanix::Demultiplexer& demux, const std::vector<std::string>& reads,
                  std::vector<korvanix::Assignment>& out, int threads, ReadFeed& feed,
                  bool want_runner_up) {
    const std::size_t n = reads.size();
    out.assign(n, korvanix::Assignment{korvanix::kNoBarcode, 0, 0});
    if (n == 0) return;
    const std::size_t range = range_size(n, std::max(threads, 1));
    const std::size_t ranges = (n + range - 1) / range;
    if (threads <= 1 || ranges == 1) {
        // Block by block, so that a block's reads are still in cache when
        // they are assigned and taken, and the memory the feed frees for
        // one block serves the next.
        RInterrupt interrupt;
        for (std::size_t begin = 0; begin < n; begin += kFillBlock) {
            const std::size_t end = std::min(n, begin + kFillBlock);
            feed.fill(begin, end);
            assign_range(demux, reads, begin, end, out.data() + begin, interrupt,
                         want_runner_up);
            feed.take(begin, end);
        }
        return;
    }
    const int workers = static_cast<int>(std::min<std::size_t>(threads, ranges));

    Work w(demux, reads, out.data(), range, want_runner_up);
    std::vector<std::thread> pool;
    pool.reserve(workers);
    auto stop_and_join = [&] {
        raise_stop(w);
        for (std::thread& t : pool) t.join();
    };
    bool interrupted = false;
    try {
        for (int i = 0; i < workers; ++i) {
            {
                std::lock_guard<std::mutex> lock(w.mutex);
                ++w.running;
            }
            try {
                pool.emplace_back(work, std::ref(w));
            } catch (...) {
                std::lock_guard<std::mutex> lock(w.mutex);
                --w.running;
                throw;
            }
        }
        interrupted = feed_and_watch(w, feed);
    } catch (...) {
        // A thread could not be started, or the feed failed: stop and wait
        // for the workers there are.
        stop_and_join();
        throw;
    }
    for (std::thread& t : pool) t.join();
    if (interrupted) throw Rcpp::internal::InterruptedException();
    if (w.error) std::rethrow_exception(w.error);
}

void run_ranges(std::size_t n, int threads,
                const std::function<void(std::size_t, std::size_t, std::size_t,
                                         korvanix::Interrupt&)>& task) {
    const std::size_t workers =
        std::max<std::size_t>(1, std::min<std::size_t>(n, static_cast<std::size_t>(std::max(threads, 1))));
    auto begin_of = [&](std::size_t w) { return w * n / workers; };
    std::atomic<bool> stop{false};
    std::vector<std::exception_ptr> errors(workers);
    std::vector<std::thread> pool;
    auto join_all = [&] {
        stop.store(true);
        for (std::thread& t : pool) t.join();
    };
    try {
        for (std::size_t w = 1; w < workers; ++w)
            pool.emplace_back([&, w] {
                korvanix::FlagInterrupt interrupt(stop);
                try {
                    task(begin_of(w), begin_of(w + 1), w, interrupt);
                } catch (const korvanix::Interrupted&) {
                    // Another worker failed or R's thread was interrupted.
                } catch (...) {
                    errors[w] = std::current_exception();
                    stop.store(true);
                }
            });
        RInterrupt interrupt;
        task(begin_of(0), begin_of(1), 0, interrupt);
    } catch (...) {
        join_all();
        throw;
    }
    for (std::thread& t : pool) t.join();
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
}
