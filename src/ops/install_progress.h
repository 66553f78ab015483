#pragma once
// How far a running install is. The install writes it on the thread it runs on and
// the frames read it on theirs, so it is one atomic value.
#include <algorithm>
#include <atomic>
#include <cstdint>

namespace kestrune {

class InstallProgress {
public:
    // Unpacking the program is nearly all of an install's time; the installer's copy
    // and the records take the last part.
    static constexpr float kUnpackShare = 0.9f;

    void start() noexcept { fraction_.store(0.0f, std::memory_order_relaxed); }
    void unpacked(std::uint64_t done, std::uint64_t total) noexcept
    {
        const float part = total == 0 ? 1.0f : std::min(1.0f, static_cast<float>(done) / static_cast<float>(total));
        fraction_.store(kUnpackShare * part, std::memory_order_relaxed);
    }
    void reached(float fraction) noexcept { fraction_.store(fraction, std::memory_order_relaxed); }
    [[nodiscard]] float fraction() const noexcept { return fraction_.load(std::memory_order_relaxed); }

private:
    std::atomic<float> fraction_{0.0f};
};

} // namespace kestrune
