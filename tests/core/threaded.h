// Runs one demultiplexer on `parts` std::threads at once, each on its own
// range of the reads and its own part of the output, each with a
// FlagInterrupt on `stop`.
#ifndef KORVANIX_TEST_THREADED_H
#define KORVANIX_TEST_THREADED_H

#include <Korvanix/Demultiplexer.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

inline std::vector<korvanix::Assignment> assign_on_threads(const korvanix::Demultiplexer& demux,
                                                           const std::vector<std::string>& reads,
                                                           std::size_t parts,
                                                           const std::atomic<bool>& stop) {
    std::vector<korvanix::Assignment> out(reads.size());
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < parts; ++t)
        threads.emplace_back([&, t] {
            const std::size_t begin = reads.size() * t / parts;
            const std::size_t end = reads.size() * (t + 1) / parts;
            korvanix::FlagInterrupt interrupt(stop);
            demux.assign(reads, begin, end, out.data() + begin, interrupt);
        });
    for (std::thread& t : threads) t.join();
    return out;
}

#endif
