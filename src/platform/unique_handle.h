#pragma once
// One move-only owner for every kind of Windows handle, parameterised by traits
// that name the handle type, its invalid value and its close function; each kind
// is a one-line alias. Closing happens exactly once, on every path.
#include <windows.h>

#include <utility>

namespace kestrune::platform {

template <class Traits>
class UniqueResource {
public:
    using handle_type = typename Traits::type;

    UniqueResource() noexcept = default;
    explicit UniqueResource(handle_type handle) noexcept : handle_(handle) {}
    UniqueResource(UniqueResource&& other) noexcept : handle_(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept
    {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    ~UniqueResource() { reset(); }

    [[nodiscard]] handle_type get() const noexcept { return handle_; }
    [[nodiscard]] explicit operator bool() const noexcept { return handle_ != Traits::invalid(); }

    // Hands the handle over; the owner no longer closes it.
    [[nodiscard]] handle_type release() noexcept { return std::exchange(handle_, Traits::invalid()); }

    void reset(handle_type handle = Traits::invalid()) noexcept
    {
        const handle_type old = std::exchange(handle_, handle);
        if (old != Traits::invalid()) {
            Traits::close(old);
        }
    }

    // For out-parameters: closes what is held and gives the slot to fill.
    [[nodiscard]] handle_type* put() noexcept
    {
        reset();
        return &handle_;
    }

private:
    handle_type handle_ = Traits::invalid();
};

struct KeyTraits {
    using type = HKEY;
    static HKEY invalid() noexcept { return nullptr; }
    static void close(HKEY key) noexcept { RegCloseKey(key); }
};

struct HandleTraits {
    using type = HANDLE;
    static HANDLE invalid() noexcept { return nullptr; }
    static void close(HANDLE handle) noexcept { CloseHandle(handle); }
};

// CreateFileW reports failure as INVALID_HANDLE_VALUE, not as a null handle.
struct FileTraits {
    using type = HANDLE;
    static HANDLE invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE handle) noexcept { CloseHandle(handle); }
};

using UniqueKey = UniqueResource<KeyTraits>;
using UniqueHandle = UniqueResource<HandleTraits>;
using UniqueFile = UniqueResource<FileTraits>;

} // namespace kestrune::platform
