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

// The interrupt policy of work that runs on R's thread itself.
class RInterrupt : public korvanix::Interrupt {
public:
    void poll() override {
        if (r_interrupt_pending()) throw Rcpp::internal::InterruptedException();
    }
};

// How often R's thread looks at the workers and at R's interrupt flag.
constexpr std::chrono::milliseconds kWatchInterval(50);

// What the workers share. Each takes the next range of reads in turn, so the
// ranges even out over threads whatever a read costs.
struct Work {
    Work(const korvanix::Demultiplexer& demux, const std::vector<std::string>& reads,
         korvanix::Assignment* out, std::size_t range)
        : demux(demux), reads(reads), out(out), range(range) {}

    const korvanix::Demultiplexer& demux;
    const std::vector<std::string>& reads;
    korvanix::Assignment* out;
    const std::size_t range;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};

    std::mutex mutex;                 // guards running and error
    std::condition_variable finished; // a worker has left
    int running = 0;
    std::exception_ptr error;         // the first failure of any worker
};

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
            w.demux.assign(w.reads, begin, end, w.out + begin, interrupt);
        }
    } catch (const korvanix::Interrupted&) {
        // The stop flag was raised: by R's thread, or after another failure.
    } catch (...) {
        std::lock_guard<std::mutex> lock(w.mutex);
        if (!w.error) w.error = std::current_exception();
        w.stop.store(true, std::memory_order_relaxed);
    }
    std::lock_guard<std::mutex> lock(w.mutex);
    --w.running;
    w.finished.notify_one();
}

// Reads per range: about 64 ranges per thread, within [16, 4096].
std::size_t range_size(std::size_t reads, int threads) {
    const std::size_t share = reads / (static_cast<std::size_t>(threads) * 64);
    return std::max<std::size_t>(16, std::min<std::size_t>(4096, share));
}

}  // namespace

void assign_reads(const korvanix::Demultiplexer& demux, const std::vector<std::string>& reads,
                  std::vector<korvanix::Assignment>& out, int threads) {
    const std::size_t n = reads.size();
    out.assign(n, korvanix::Assignment{korvanix::kNoBarcode, 0, 0});
    if (n == 0) return;
    const std::size_t range = range_size(n, std::max(threads, 1));
    const std::size_t ranges = (n + range - 1) / range;
    if (threads <= 1 || ranges == 1) {
        RInterrupt interrupt;
        demux.assign(reads, 0, n, out.data(), interrupt);
        return;
    }
    const int workers = static_cast<int>(std::min<std::size_t>(threads, ranges));

    Work w(demux, reads, out.data(), range);
    std::vector<std::thread> pool;
    pool.reserve(workers);
    w.running = workers;
    try {
        for (int i = 0; i < workers; ++i) pool.emplace_back(work, std::ref(w));
    } catch (...) {
        // A thread could not be started: stop and wait for those that were.
        w.stop.store(true);
        for (std::thread& t : pool) t.join();
        throw;
    }

    bool interrupted = false;
    {
        std::unique_lock<std::mutex> lock(w.mutex);
        while (w.running > 0) {
            w.finished.wait_for(lock, kWatchInterval);
            if (w.running == 0 || interrupted) continue;
            // R's check may run R code (event handlers): not under the lock.
            lock.unlock();
            if (r_interrupt_pending()) {
                interrupted = true;
                w.stop.store(true);
            }
            lock.lock();
        }
    }
    for (std::thread& t : pool) t.join();
    if (interrupted) throw Rcpp::internal::InterruptedException();
    if (w.error) std::rethrow_exception(w.error);
}
