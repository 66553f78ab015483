// The system's light or dark setting for apps, as the window reads it to choose the
// stock widgets' style.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "platform/system.h"
#include "win_test_support.h"

namespace kestrune {
namespace {

using namespace kestrune::testing;

const std::string kPersonalize = "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

TEST(AppTheme, ReadsTheUsersLightOrDarkSetting)
{
    struct Case {
        const char* name;
        std::optional<DWORD> dword;
        const wchar_t* text; // stored as REG_SZ instead, when set
        std::optional<bool> light;
    };
    const Case cases[] = {
        {"light", 1, nullptr, true},
        {"dark", 0, nullptr, false},
        {"missing value", std::nullopt, nullptr, std::nullopt},
        {"not a DWORD", std::nullopt, L"1", std::nullopt},
    };
    for (const Case& c : cases) {
        reg_delete_tree(kPersonalize);
        if (c.dword) {
            const DWORD value = *c.dword;
            reg_set(kPersonalize, "AppsUseLightTheme", REG_DWORD, &value, sizeof(value));
        } else if (c.text != nullptr) {
            reg_set_text(kPersonalize, "AppsUseLightTheme", c.text);
        } else {
            reg_set_text(kPersonalize, "SystemUsesLightTheme", L"unrelated");
        }
        EXPECT_EQ(platform::apps_use_light_theme(), c.light) << c.name;
    }
    reg_delete_tree(kPersonalize);
    EXPECT_EQ(platform::apps_use_light_theme(), std::nullopt) << "no Personalize key at all";
}

} // namespace
} // namespace kestrune
