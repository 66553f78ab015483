#pragma once
// One move-only owner for every kind of resource, parameterised by traits that name
// the handle type, its invalid value and its close function; each kind is a
// one-line alias next to the code that makes such handles. Closing happens exactly
// once, on every path. Portable: the Windows kinds live in platform/unique_handle.h.
#include <type_traits>
#include <utility>

namespace kestrune {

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

    // For owners of interface pointers (COM): calls go straight through.
    [[nodiscard]] handle_type operator->() const noexcept
        requires std::is_class_v<std::remove_pointer_t<handle_type>>
    {
        return handle_;
    }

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

} // namespace kestrune
