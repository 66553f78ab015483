#pragma once
// KESTRUNE_TRY(expression): the value of a std::expected, or, when it holds an
// error, a return of that error from the enclosing function (whose std::expected
// error type must take it). The error travels up unchanged, as with SerenityOS's
// TRY or WIL's RETURN_IF_FAILED, and the call site keeps reading as the way that
// works. For std::expected<void, E> it is a statement.
//
// A GNU statement expression, which GCC and Clang (the compilers of every build
// here) accept; __extension__ keeps -Wpedantic quiet about it.
#include <expected>
#include <utility>

#define KESTRUNE_TRY(...)                                                        \
    __extension__({                                                              \
        auto&& kestrune_try_result_ = (__VA_ARGS__);                             \
        if (!kestrune_try_result_) {                                             \
            return std::unexpected(std::move(kestrune_try_result_).error());     \
        }                                                                        \
        std::move(kestrune_try_result_).value();                                 \
    })
