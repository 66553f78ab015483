// A screen reader's view of the installer, from another process: finds the window
// by its title, takes its client object with AccessibleObjectFromWindow, and prints
// one line per child (role, name, value, state, default action, whether it has a
// place on the screen). With --press NAME, does the default action of that child.
// With --events MS, listens to the window's accessibility events for that long
// after the press and prints them ("event focus "INSTALAR""); with --until LINE
// (as often as needed) it stops as soon as every such line was heard, so a test can
// give a generous limit and still not wait it out. With --places, each
// placed child's line ends with its rectangle on the screen ("at X Y W H"), which
// is how the end-to-end tests find a widget to point at.
// Exit status 0, 1 when the window or the object is not there, 2 on bad use.
#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t* text)
{
    if (text == nullptr) {
        return {};
    }
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

std::string take(BSTR text)
{
    std::string out = utf8(text);
    SysFreeString(text);
    return out;
}

const char* role_name(LONG role)
{
    switch (role) {
    case ROLE_SYSTEM_CLIENT:
        return "client";
    case ROLE_SYSTEM_STATICTEXT:
        return "text";
    case ROLE_SYSTEM_PUSHBUTTON:
        return "button";
    case ROLE_SYSTEM_TEXT:
        return "field";
    case ROLE_SYSTEM_PROGRESSBAR:
        return "progressbar";
    default:
        return "other";
    }
}

std::string state_names(LONG state)
{
    std::string out;
    const auto add = [&](LONG flag, const char* name) {
        if ((state & flag) != 0) {
            out += out.empty() ? name : std::string(",") + name;
        }
    };
    add(STATE_SYSTEM_FOCUSABLE, "focusable");
    add(STATE_SYSTEM_FOCUSED, "focused");
    add(STATE_SYSTEM_UNAVAILABLE, "unavailable");
    add(STATE_SYSTEM_READONLY, "readonly");
    return out.empty() ? "-" : out;
}

VARIANT child_id(LONG id)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

HWND g_window = nullptr;
IAccessible* g_client = nullptr;
std::vector<std::string> g_events;

const char* event_name(DWORD event)
{
    switch (event) {
    case EVENT_SYSTEM_ALERT:
        return "alert";
    case EVENT_OBJECT_FOCUS:
        return "focus";
    case EVENT_OBJECT_SHOW:
        return "show";
    case EVENT_OBJECT_REORDER:
        return "reorder";
    case EVENT_OBJECT_NAMECHANGE:
        return "namechange";
    case EVENT_OBJECT_DESCRIPTIONCHANGE:
        return "descriptionchange";
    case EVENT_OBJECT_LIVEREGIONCHANGED:
        return "liveregion";
    case EVENT_OBJECT_VALUECHANGE:
        return "valuechange";
    default:
        return nullptr;
    }
}

void CALLBACK on_event(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD, DWORD)
{
    const char* name = event_name(event);
    if (hwnd != g_window || object != OBJID_CLIENT || name == nullptr) {
        return;
    }
    std::string line = std::string("event ") + name;
    if (child != CHILDID_SELF) {
        BSTR text = nullptr;
        g_client->get_accName(child_id(child), &text);
        line += " \"" + take(text) + "\"";
        // What a reader says of a value that moved: the value it reads at that moment.
        if (event == EVENT_OBJECT_VALUECHANGE) {
            text = nullptr;
            if (SUCCEEDED(g_client->get_accValue(child_id(child), &text)) && text != nullptr) {
                line += " \"" + take(text) + "\"";
            }
        }
    }
    g_events.push_back(line);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    std::wstring press;
    DWORD listen_ms = 0;
    std::vector<std::string> until;
    bool places = false;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--press" && i + 1 < argc) {
            press = argv[++i];
        } else if (arg == L"--events" && i + 1 < argc) {
            listen_ms = static_cast<DWORD>(_wtoi(argv[++i]));
        } else if (arg == L"--until" && i + 1 < argc) {
            until.push_back(utf8(argv[++i]));
        } else if (arg == L"--places") {
            places = true;
        } else {
            std::fprintf(stderr, "usage: a11y_client [--press NAME] [--events MS [--until LINE]...] [--places]\n");
            return 2;
        }
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const HWND window = FindWindowW(nullptr, L"INSTALADOR OFICIAL KESTRUNE-STUDIO");
    if (window == nullptr) {
        std::printf("no window\n");
        return 1;
    }
    IAccessible* client = nullptr;
    const HRESULT found = AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                                     reinterpret_cast<void**>(&client));
    if (FAILED(found) || client == nullptr) {
        std::printf("no accessible object (0x%08lx)\n", static_cast<unsigned long>(found));
        return 1;
    }
    g_window = window;
    g_client = client;
    HWINEVENTHOOK hook = nullptr;
    if (listen_ms > 0) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        hook = SetWinEventHook(EVENT_SYSTEM_ALERT, EVENT_OBJECT_LIVEREGIONCHANGED, nullptr, on_event, process, 0,
                               WINEVENT_OUTOFCONTEXT);
    }
    const VARIANT self = child_id(CHILDID_SELF);
    BSTR text = nullptr;
    client->get_accName(self, &text);
    const std::string name = take(text);
    text = nullptr;
    client->get_accDescription(self, &text);
    const std::string description = take(text);
    VARIANT role;
    VariantInit(&role);
    client->get_accRole(self, &role);
    LONG count = 0;
    client->get_accChildCount(&count);
    std::printf("%s \"%s\" \"%s\" %ld children\n", role_name(role.lVal), name.c_str(), description.c_str(), count);

    int status = press.empty() ? 0 : 1;
    for (LONG i = 1; i <= count; ++i) {
        const VARIANT id = child_id(i);
        text = nullptr;
        client->get_accName(id, &text);
        const std::wstring wide_name = text != nullptr ? std::wstring(text) : std::wstring();
        const std::string child_name = take(text);
        VARIANT child_role;
        VariantInit(&child_role);
        client->get_accRole(id, &child_role);
        VARIANT state;
        VariantInit(&state);
        client->get_accState(id, &state);
        text = nullptr;
        std::string line = std::string(role_name(child_role.lVal)) + " \"" + child_name + "\"";
        if (SUCCEEDED(client->get_accValue(id, &text)) && text != nullptr) {
            line += " value \"" + take(text) + "\"";
        }
        text = nullptr;
        if (SUCCEEDED(client->get_accDefaultAction(id, &text)) && text != nullptr) {
            line += " action \"" + take(text) + "\"";
        }
        LONG x = 0, y = 0, w = 0, h = 0;
        const bool placed = SUCCEEDED(client->accLocation(&x, &y, &w, &h, id)) && w > 0 && h > 0;
        line += std::string(" ") + state_names(state.lVal) + (placed ? " placed" : " nowhere");
        // What is under the middle of the child is the child itself.
        VARIANT hit;
        VariantInit(&hit);
        if (placed && SUCCEEDED(client->accHitTest(x + w / 2, y + h / 2, &hit)) && hit.vt == VT_I4 && hit.lVal != i) {
            line += " hidden";
        }
        if (places && placed) {
            line += " at " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h);
        }
        std::printf("%s\n", line.c_str());
        if (!press.empty() && wide_name == press) {
            status = SUCCEEDED(client->accDoDefaultAction(id)) ? 0 : 1;
        }
    }
    if (hook != nullptr) {
        const DWORD deadline = GetTickCount() + listen_ms;
        const auto all_heard = [&until] {
            for (const std::string& line : until) {
                bool heard = false;
                for (const std::string& event : g_events) {
                    heard = heard || event == line;
                }
                if (!heard) {
                    return false;
                }
            }
            return !until.empty();
        };
        // Once all were heard, a moment more for the events that come with the last.
        DWORD grace_end = 0;
        while (static_cast<LONG>(deadline - GetTickCount()) > 0 &&
               (grace_end == 0 || static_cast<LONG>(grace_end - GetTickCount()) > 0)) {
            if (grace_end == 0 && all_heard()) {
                grace_end = GetTickCount() + 1000;
            }
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE) {
                DispatchMessageW(&msg);
            }
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
        UnhookWinEvent(hook);
        for (const std::string& line : g_events) {
            std::printf("%s\n", line.c_str());
        }
    }
    client->Release();
    CoUninitialize();
    return status;
}
