#pragma once
// What the frame benchmarks share: this thread's CPU time, and the median of a run.
#include <algorithm>
#include <ctime>
#include <vector>

namespace kestrune::bench {

inline double thread_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace kestrune::bench
