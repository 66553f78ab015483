#include "render/cpu_renderer.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "base/try.h"
#include "platform/os_error.h"
#include "platform/system_library.h"
#include "platform/unique_handle.h"
#include "render/soft_raster.h"
#include "ui/gui_state.h"

namespace kestrune {

namespace {

void release_soft_texture(ImTextureID id) noexcept
{
    delete static_cast<SoftTexture*>(id);
}

// Waits for the compositor's next frame where there is one, and in any case keeps
// frames about 1/60 s apart, so the animation runs at its pace without burning a
// core on frames nobody sees.
class FramePacer {
public:
    FramePacer()
    {
        flush_ = platform::system_function<DwmFlushFn>(L"dwmapi.dll", "DwmFlush");
        QueryPerformanceFrequency(&frequency_);
        QueryPerformanceCounter(&last_);
    }

    void wait()
    {
        if (flush_ != nullptr) {
            (void)flush_();
        }
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        const double elapsed_ms = static_cast<double>(now.QuadPart - last_.QuadPart) * 1000.0 /
                                  static_cast<double>(frequency_.QuadPart);
        // Nothing waited for a display's frame (no compositor, or one that does not
        // wait): the rest of a 60 Hz frame, to the nearest millisecond, so frames come
        // 16.2 to 17.2 ms apart, 60 a second. Always rounded down, they came 15 to 16 ms
        // apart, 64 a second: four frames a second painted that a 60 Hz display never shows.
        if (elapsed_ms < 15.0) {
            Sleep(static_cast<DWORD>(std::lround(kFrameMs - elapsed_ms)));
            QueryPerformanceCounter(&now);
        }
        last_ = now;
    }

private:
    static constexpr double kFrameMs = 1000.0 / 60.0;
    using DwmFlushFn = HRESULT(WINAPI*)();
    DwmFlushFn flush_ = nullptr;
    LARGE_INTEGER frequency_{};
    LARGE_INTEGER last_{};
};

class CpuRenderer final : public Renderer {
public:
    explicit CpuRenderer(HWND hwnd) : hwnd_(hwnd) {}
    ~CpuRenderer() override
    {
        if (memory_dc_ && previous_ != nullptr) {
            SelectObject(memory_dc_.get(), previous_);
        }
        // OpenGL may have taken over, with its own atlas texture.
        if (ImGui::GetIO().Fonts->TexID == ImTextureID(&atlas_)) {
            ImGui::GetIO().Fonts->SetTexID(ImTextureID{});
        }
        // And takes the discs as triangles.
        if (GuiState* state = current_gui_state(); state != nullptr && state->discs.callback == &soft_disc_shapes) {
            state->discs.callback = nullptr;
        }
    }

    std::expected<void, std::string> start(std::optional<SoftTexture> atlas)
    {
        HDC window_dc = GetDC(hwnd_);
        memory_dc_.reset(CreateCompatibleDC(window_dc));
        ReleaseDC(hwnd_, window_dc);
        if (!memory_dc_) {
            return std::unexpected("CreateCompatibleDC: " +
                                   platform::describe(platform::last_os_error("CreateCompatibleDC")));
        }
        if (atlas) {
            atlas_ = std::move(*atlas);
            ImGui::GetIO().Fonts->SetTexID(&atlas_);
        } else {
            upload_atlas();
        }
        return {};
    }

    std::string describe() const override { return "CPU"; }

    // Its canvas and memory DC are its own; the window is only touched by present().
    bool paints_on_any_thread() const noexcept override { return true; }

    // The atlas is this renderer's again after an OpenGL renderer that failed its
    // test went with its own. The discs come as shapes, painted as circles: as
    // ImGui's triangles they were most of a frame.
    void new_frame() override
    {
        ImGui::GetIO().Fonts->SetTexID(&atlas_);
        if (GuiState* state = current_gui_state()) {
            state->discs.callback = &soft_disc_shapes;
        }
    }

    void paint(ImDrawData* draw_data) override
    {
        const int width = static_cast<int>(draw_data->DisplaySize.x * draw_data->FramebufferScale.x);
        const int height = static_cast<int>(draw_data->DisplaySize.y * draw_data->FramebufferScale.y);
        painted_ = width > 0 && height > 0 && fit(width, height);
        if (!painted_) {
            return;
        }
        const SoftCanvas canvas{pixels_, width, height, width};
        // The picture under the moving discs is painted once and kept.
        frames_.render(*draw_data, canvas, soft_pixel(kClearColour[0], kClearColour[1], kClearColour[2], kClearColour[3]));
    }

    void present() override
    {
        if (painted_) {
            // Only what changed since the frame on the screen: on a still screen that is
            // where the discs moved, or nothing, where the whole 1080p frame is 8 MB to move.
            const std::vector<SoftRect>* areas = shown_ ? frames_.changed_areas() : nullptr;
            if (HDC window_dc = GetDC(hwnd_); window_dc != nullptr) {
                if (areas == nullptr) {
                    shown_ = BitBlt(window_dc, 0, 0, width_, height_, memory_dc_.get(), 0, 0, SRCCOPY) != FALSE;
                } else {
                    for (const SoftRect& r : *areas) {
                        shown_ = BitBlt(window_dc, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0, memory_dc_.get(), r.x0, r.y0,
                                        SRCCOPY) != FALSE && shown_;
                    }
                }
                ReleaseDC(hwnd_, window_dc);
            } else {
                shown_ = false;
            }
            // What is on the screen now is what the client area shows.
            ValidateRect(hwnd_, /*whole client area*/ nullptr);
        }
        pacer_.wait();
    }

    void expose() override { shown_ = false; }

    void rescale(float scale, Theme theme) override
    {
        prepare_gui_resources(scale, theme);
        upload_atlas();
        frames_.forget();
    }

    Texture make_texture(Picture&& picture) override
    {
        // Nothing kept is forgotten: a new texture has a serial of its own, even where
        // a freed one was, so the picture under the discs stays kept as the later
        // pictures arrive (each arrival painted the whole frame again).
        return Texture(new SoftTexture(soft_texture_from(std::move(picture))), &release_soft_texture);
    }

    const SoftTexture* texels_of(const Texture& texture) const override
    {
        return static_cast<const SoftTexture*>(texture.get());
    }

private:
    void upload_atlas()
    {
        atlas_ = soft_font_atlas(*ImGui::GetIO().Fonts);
        ImGui::GetIO().Fonts->SetTexID(&atlas_);
    }

    // A top-down 32-bit DIB of the client's size, made again when it changes.
    bool fit(int width, int height)
    {
        if (bitmap_ && width == width_ && height == height_) {
            return true;
        }
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        platform::UniqueBitmap bitmap(CreateDIBSection(memory_dc_.get(), &info, DIB_RGB_COLORS, &bits,
                                                             /*section: none*/ nullptr, 0));
        if (!bitmap || bits == nullptr) {
            return false;
        }
        HGDIOBJ old = SelectObject(memory_dc_.get(), bitmap.get());
        if (previous_ == nullptr) {
            previous_ = old;
        }
        bitmap_ = std::move(bitmap);
        pixels_ = static_cast<std::uint32_t*>(bits);
        // A new canvas holds no frame yet.
        frames_.forget();
        width_ = width;
        height_ = height;
        return true;
    }

    HWND hwnd_;
    platform::UniqueMemoryDc memory_dc_;
    platform::UniqueBitmap bitmap_;
    HGDIOBJ previous_ = nullptr;
    std::uint32_t* pixels_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    bool painted_ = false;
    // The window shows the last frame presented, all of it: the next shows only
    // what changed. False after a failed copy or when the window lost its pixels.
    bool shown_ = false;
    SoftTexture atlas_;
    SoftFrameCache frames_;
    FramePacer pacer_;
};

} // namespace

std::expected<std::unique_ptr<Renderer>, std::string> make_cpu_renderer(HWND hwnd, std::optional<SoftTexture> atlas)
{
    auto renderer = std::make_unique<CpuRenderer>(hwnd);
    KESTRUNE_TRY(renderer->start(std::move(atlas)));
    return renderer;
}

} // namespace kestrune
