#pragma once
// Owner of one renderer texture: the record's three pictures live exactly as long as
// it. Each texture carries the function of the renderer that made it, so it is freed
// the right way whichever renderer is current when it goes.
#include <utility>

#include "imgui.h"

namespace kestrune {

using TextureRelease = void (*)(ImTextureID) noexcept;

class Texture {
public:
    Texture() noexcept = default;
    Texture(ImTextureID id, TextureRelease release) noexcept : id_(id), release_(release) {}
    Texture(Texture&& other) noexcept
        : id_(std::exchange(other.id_, ImTextureID{})), release_(std::exchange(other.release_, nullptr))
    {
    }
    Texture& operator=(Texture&& other) noexcept
    {
        if (this != &other) {
            reset();
            id_ = std::exchange(other.id_, ImTextureID{});
            release_ = std::exchange(other.release_, nullptr);
        }
        return *this;
    }
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    ~Texture() { reset(); }

    [[nodiscard]] ImTextureID get() const noexcept { return id_; }
    [[nodiscard]] explicit operator bool() const noexcept { return id_ != ImTextureID{}; }

    void reset() noexcept
    {
        if (id_ != ImTextureID{} && release_ != nullptr) {
            release_(id_);
        }
        id_ = ImTextureID{};
        release_ = nullptr;
    }

private:
    ImTextureID id_{};
    TextureRelease release_ = nullptr;
};

} // namespace kestrune
