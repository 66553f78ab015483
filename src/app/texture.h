#pragma once
// Owner of one renderer texture: the record's three pictures live exactly as long as it.
#include "base/unique_resource.h"
#include "imgui.h"

namespace kestrune {

struct TextureTraits {
    using type = ImTextureID;
    static ImTextureID invalid() noexcept { return ImTextureID{}; }
    // Hands the texture to the release function of the renderer that made it.
    static void close(ImTextureID texture) noexcept;
};

using Texture = UniqueResource<TextureTraits>;

// Set by the renderer before it makes its first texture; tests make none.
using TextureRelease = void (*)(ImTextureID) noexcept;
void set_texture_release(TextureRelease release) noexcept;

} // namespace kestrune
