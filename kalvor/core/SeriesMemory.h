#pragma once

// The memory of the sample series of the charts: the bound checked before they are obtained,
// and the series themselves, with the pool that keeps freed ones for the next click.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kalvor {

// Throws std::bad_alloc unless `count` arrays of N+1 doubles fit in the available memory.
// Linux promises memory that it may not have, so an array that is too large would not fail
// when obtained but get the process killed when written: the bound is checked first.
void checkSeriesMemory(int count, std::int32_t N);

// A sample series of N+1 doubles (one, element 0, for a negative N), owned by the handler
// that obtained it and freed when it goes out of scope. Freed series of up to a click's size
// at N of about 10^6 are kept for the next click, whose pages are then already the process's
// own; a larger one is given back to the system on a thread of its own: unmapping gigabytes
// takes a good part of a second, which a stopped click does not wait for.
class SeriesArray {
public:
    explicit SeriesArray(std::int32_t N);
    ~SeriesArray();
    SeriesArray(const SeriesArray &) = delete;
    SeriesArray &operator=(const SeriesArray &) = delete;

    double *data() { return data_.get(); }
    const double *data() const { return data_.get(); }
    double &operator[](std::int64_t i) { return data_[static_cast<std::size_t>(i)]; }

    // How many series were obtained since the start, how many are alive now and how many
    // elements of freed series are kept for the next ones (tests).
    static std::int64_t obtained();
    static std::int64_t alive();
    static std::size_t kept();

private:
    std::unique_ptr<double[]> data_;
    std::size_t size_ = 0; // elements obtained, at least N+1
};

} // namespace kalvor
