#pragma once
#include <string>
#include <variant>

namespace kestrune {

struct Welcome {};
struct Configure {};
struct Installing {};
struct Completed {};
struct ConfirmUninstall {};
struct Cleaned {};
struct Error {
    std::string message;
};

using Screen = std::variant<Welcome, Configure, Installing, Completed, ConfirmUninstall, Cleaned, Error>;

template <class S>
[[nodiscard]] bool is(const Screen& screen) noexcept
{
    return std::holds_alternative<S>(screen);
}

} // namespace kestrune
