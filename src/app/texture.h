#pragma once
// Owner of one GPU texture: the record's three pictures live exactly as long as it.
#include <utility>

#include "imgui.h"

namespace kestrune {

class Texture {
public:
    using Release = void (*)(ImTextureID) noexcept;

    Texture() noexcept = default;
    Texture(ImTextureID id, ImVec2 size, Release release) noexcept : id_(id), size_(size), release_(release) {}
    Texture(Texture&& other) noexcept
        : id_(std::exchange(other.id_, ImTextureID{})), size_(other.size_), release_(std::exchange(other.release_, nullptr))
    {
    }
    Texture& operator=(Texture&& other) noexcept
    {
        if (this != &other) {
            reset();
            id_ = std::exchange(other.id_, ImTextureID{});
            size_ = other.size_;
            release_ = std::exchange(other.release_, nullptr);
        }
        return *this;
    }
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    ~Texture() { reset(); }

    [[nodiscard]] ImTextureID id() const noexcept { return id_; }
    [[nodiscard]] ImVec2 size() const noexcept { return size_; }
    [[nodiscard]] bool valid() const noexcept { return id_ != ImTextureID{}; }

    void reset() noexcept
    {
        if (release_ != nullptr && id_ != ImTextureID{}) {
            release_(id_);
        }
        id_ = ImTextureID{};
        release_ = nullptr;
    }

private:
    ImTextureID id_{};
    ImVec2 size_{};
    Release release_ = nullptr;
};

} // namespace kestrune
