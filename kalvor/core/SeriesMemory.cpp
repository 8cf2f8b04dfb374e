#include "SeriesMemory.h"

#include "MemoryBound.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace kalvor {

namespace {
std::int64_t seriesObtained = 0;
std::int64_t seriesAlive = 0;

// Gives large series back to the system on a thread of its own, one after the other. It is
// started when the first large series is obtained, not when one is freed: a thread's stack
// could not be mapped while another series is being unmapped.
class SeriesFreeing {
public:
    // The one instance, never destroyed: its thread may still run when the program ends.
    static SeriesFreeing *instance() {
        static SeriesFreeing *const freeing = [] {
            try {
                return new SeriesFreeing;
            } catch (const std::system_error &) {
                return static_cast<SeriesFreeing *>(nullptr); // no thread: freed in place
            }
        }();
        return freeing;
    }

    // Takes `series` to free; false when it cannot (the caller frees it).
    bool take(double *series) noexcept {
        try {
            const std::lock_guard lock(mutex_);
            waiting_.push_back(series);
        } catch (...) {
            return false;
        }
        wake_.notify_one();
        return true;
    }

private:
    SeriesFreeing() {
        std::thread([this] { run(); }).detach();
    }

    [[noreturn]] void run() {
        for (;;) {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !waiting_.empty(); });
            double *series = waiting_.back();
            waiting_.pop_back();
            lock.unlock();
            delete[] series;
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<double *> waiting_;
};

// From 64 MiB on, freeing costs milliseconds.
constexpr std::size_t kFreedAside = std::size_t{8} << 20;

// Freed series kept for the next ones of their size. A click computes on a thread of its own,
// and the allocator gives a thread's freed memory back to the system when it sees fit, which
// it does for some clicks and not for others: a click whose series are new memory then pays
// for each page it first touches, about 10,000 faults and a tenth of its time at N = 10^6.
// Kept here, the next click takes them again whatever the allocator decides. Only series of
// at least kSmallestKept elements are kept (the allocator keeps smaller ones itself), and no
// more than kKeptAtMost elements in all, the series of a click at N = 1.6·10^6.
constexpr std::size_t kSmallestKept = std::size_t{1} << 17;
constexpr std::size_t kKeptAtMost = std::size_t{8} << 20;

class SpareSeries {
public:
    // The one instance, never destroyed: series may be freed while the program ends.
    static SpareSeries &instance() {
        static SpareSeries *const spare = new SpareSeries;
        return *spare;
    }

    // A kept series of at least `size` elements, the smallest there is, with its capacity;
    // null when none is kept.
    std::pair<double *, std::size_t> take(std::size_t size) {
        const std::lock_guard lock(mutex_);
        auto best = kept_.end();
        for (auto it = kept_.begin(); it != kept_.end(); ++it)
            if (it->second >= size && (best == kept_.end() || it->second < best->second))
                best = it;
        if (best == kept_.end())
            return {nullptr, 0};
        const auto series = *best;
        kept_.erase(best);
        keptElements_ -= series.second;
        return series;
    }

    // Keeps `series` of `capacity` elements; false when it is not kept (the caller frees it).
    bool keep(double *series, std::size_t capacity) noexcept {
        if (capacity < kSmallestKept)
            return false;
        try {
            const std::lock_guard lock(mutex_);
            if (capacity > kKeptAtMost - keptElements_)
                return false;
            kept_.emplace_back(series, capacity);
            keptElements_ += capacity;
            return true;
        } catch (...) {
            return false;
        }
    }

    std::size_t keptElements() {
        const std::lock_guard lock(mutex_);
        return keptElements_;
    }

    // Frees every kept series.
    void release() {
        std::vector<std::pair<double *, std::size_t>> freed;
        {
            const std::lock_guard lock(mutex_);
            freed.swap(kept_);
            keptElements_ = 0;
        }
        for (const auto &series : freed)
            delete[] series.first;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<double *, std::size_t>> kept_;
    std::size_t keptElements_ = 0;
};

// A series of `size` elements: a kept one when there is one, or new memory.
std::pair<double *, std::size_t> obtainSeries(std::size_t size) {
    if (size >= kSmallestKept)
        if (const auto kept = SpareSeries::instance().take(size); kept.first)
            return kept;
    return {new double[size], size};
}
} // namespace

void checkSeriesMemory(int count, std::int32_t N) {
    if (seriesFit(count, N, availableMemory()))
        return;
    // The kept series are memory that the system counts as taken.
    SpareSeries::instance().release();
    if (!seriesFit(count, N, availableMemory()))
        throw std::bad_alloc();
}

SeriesArray::SeriesArray(std::int32_t N) {
    const std::size_t size = static_cast<std::size_t>(N < 0 ? 0 : N) + 1;
    const auto [series, capacity] = obtainSeries(size);
    data_.reset(series);
    size_ = capacity;
    ++seriesObtained;
    ++seriesAlive;
    if (size_ >= kFreedAside)
        SeriesFreeing::instance();
}

SeriesArray::~SeriesArray() {
    --seriesAlive;
    if (SpareSeries::instance().keep(data_.get(), size_)) {
        data_.release();
        return;
    }
    if (size_ < kFreedAside)
        return;
    if (SeriesFreeing *freeing = SeriesFreeing::instance(); freeing && freeing->take(data_.get()))
        data_.release();
}

std::int64_t SeriesArray::obtained() {
    return seriesObtained;
}

std::int64_t SeriesArray::alive() {
    return seriesAlive;
}

std::size_t SeriesArray::kept() {
    return SpareSeries::instance().keptElements();
}

} // namespace kalvor
