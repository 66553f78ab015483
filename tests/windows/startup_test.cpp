// Start-up decodes only the first screen's picture before the first frame; the two
// others come later, and no screen may be drawn before the picture it shows is a
// texture. A renderer that only counts textures stands in for the real ones.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "main/startup.h"

namespace kestrune {
namespace {

int g_released = 0;

void count_release(ImTextureID) noexcept
{
    ++g_released;
}

class CountingRenderer final : public Renderer {
public:
    std::string describe() const override { return "counting"; }
    void new_frame() override {}
    void paint(ImDrawData*) override {}
    void present() override {}
    void rescale(float, Theme) override {}
    Texture make_texture(Picture&& picture) override
    {
        ++made;
        last_width = picture.width;
        const Picture taken = std::move(picture);
        return Texture(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(made)), &count_release);
    }

    int made = 0;
    int last_width = 0;
};

class Startup : public ::testing::Test {};

TEST_F(Startup, FirstScreenGetsItsPictureAndTheOthersWaitForTheFirstFrame)
{
    PictureDecoding pictures;
    CountingRenderer renderer;
    auto app = create_installer_app(std::string("C:\\Quorvel\\kestrune_studio"), pictures, renderer);
    ASSERT_TRUE(app.has_value()) << app.error();
    EXPECT_TRUE(app->icon_texture);
    EXPECT_EQ(renderer.last_width, 1024); // the icon
    EXPECT_FALSE(app->demoni_texture);
    EXPECT_FALSE(app->image_texture);

    // Before the first frame is out, nothing else is decoded, so nothing arrives
    // however long the Welcome screen stays.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(deliver_textures(pictures, renderer, *app).has_value());
    EXPECT_EQ(renderer.made, 1);
    EXPECT_FALSE(pictures.ready(PictureDecoding::demoni));

    // Once started, the rest arrives between frames without any screen asking.
    pictures.decode_the_rest();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(app->demoni_texture && app->image_texture) && std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(deliver_textures(pictures, renderer, *app).has_value());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(app->demoni_texture);
    EXPECT_TRUE(app->image_texture);
    EXPECT_EQ(renderer.made, 3);
    // Delivered once each.
    ASSERT_TRUE(deliver_textures(pictures, renderer, *app).has_value());
    EXPECT_EQ(renderer.made, 3);
}

TEST_F(Startup, AScreenIsNeverDrawnWithoutItsPicture)
{
    struct Case {
        const char* name;
        Screen screen;
        bool demoni;
        bool image;
    };
    // Installing also needs the Completed screen's picture: the install runs at the
    // start of a frame that then draws the screen it ended on.
    const Case cases[] = {
        {"Configure", Configure{}, true, false},
        {"Installing", Installing{}, true, true},
        {"Completed", Completed{}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureDecoding pictures;
        CountingRenderer renderer;
        auto app = create_installer_app(std::string("C:\\Quorvel\\kestrune_studio"), pictures, renderer);
        ASSERT_TRUE(app.has_value()) << app.error();
        // Straight after start-up, before the first frame would have started the rest.
        app->screen = c.screen;
        ASSERT_TRUE(deliver_textures(pictures, renderer, *app).has_value());
        if (c.demoni) {
            EXPECT_TRUE(app->demoni_texture);
        }
        if (c.image) {
            EXPECT_TRUE(app->image_texture);
        }
    }
}

TEST_F(Startup, FontsBakedForAnotherScaleThanTheWindowsAreNotUsed)
{
    // A window that opened on a display of another scale than the system's gets
    // fonts baked for its own: the early ones are dropped, never drawn blurred.
    FontBaking for_system(1.0f);
    const FontBaking::Baked dropped = for_system.take(1.25f);
    EXPECT_EQ(dropped.atlas, nullptr);
    EXPECT_FALSE(dropped.cpu_atlas.has_value());
    FontBaking for_window(1.25f);
    const FontBaking::Baked baked = for_window.take(1.25f);
    const FontAtlasPtr& atlas = baked.atlas;
    ASSERT_NE(atlas, nullptr);
    // The CPU renderer's copy is of that very atlas.
    ASSERT_TRUE(baked.cpu_atlas.has_value());
    EXPECT_EQ(baked.cpu_atlas->width, atlas->TexWidth);
    EXPECT_EQ(baked.cpu_atlas->height, atlas->TexHeight);
    EXPECT_TRUE(atlas->IsBuilt());
    ASSERT_FALSE(atlas->Fonts.empty());
    EXPECT_EQ(atlas->Fonts[0]->FontSize, std::floor(kFontSizes[0] * 1.25f));
}

} // namespace
} // namespace kestrune
