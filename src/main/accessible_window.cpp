/*
 * Answers screen readers' questions about the client area from the record of the last published
 * frame, and tells them what changed. `publish` compares the new tree with the held one, swaps it
 * in and raises events; `answer` hands out a `ClientAccessible` for each request it accepts. These
 * objects share one `AccessShared` with the window, so an object a reader already holds sees a new
 * frame at once. Presses and focus requests go the other way, by item id, through the recorder.
 * Nothing here takes a lock, so `publish` and the readers' calls must run on the same thread.
 */
#include "main/accessible_window.h"

#include <oleacc.h>

#include <string>

#include "main/window.h"
#include "platform/system_library.h"
#include "platform/text.h"

namespace kestrune {

namespace {

// {618736E0-3C3D-11CF-810C-00AA00389B71}: defined here rather than taken from
// oleacc's import library, which would make oleacc.dll an import (not a KnownDLL).
constexpr IID kIidAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// What pressing does, in the words of Windows' Spanish readers.
constexpr wchar_t kPress[] = L"Presionar";

// The two oleacc functions used here, found at run time. `decltype` only reads their declared
// types, so naming them creates no import. Callers test each pointer for null before using it.
struct Oleacc {
    decltype(&::LresultFromObject) lresult_from_object = nullptr;
    decltype(&::CreateStdAccessibleObject) create_std_accessible_object = nullptr;
};

// The lookup runs once, on the first call, and its result is kept for the life of the process, a
// failed lookup included.
const Oleacc& oleacc()
{
    static const Oleacc functions = [] {
        Oleacc f;
        f.lresult_from_object =
            platform::system_function<decltype(f.lresult_from_object)>(L"oleacc.dll", "LresultFromObject");
        f.create_std_accessible_object = platform::system_function<decltype(f.create_std_accessible_object)>(
            L"oleacc.dll", "CreateStdAccessibleObject");
        return f;
    }();
    return functions;
}

// The returned string belongs to whoever receives it: handed out through a COM out parameter, it
// is the reader's to free.
BSTR bstr(const std::string& utf8)
{
    return SysAllocString(platform::to_utf16(utf8).c_str());
}

} // namespace

// What the window and the objects held by readers have in common. It lives until the last of them
// lets go, so it can outlast the `AccessibleWindow`; `hwnd` and `recorder` are not owned and must
// be used only after `alive` has been checked.
struct AccessShared {
    HWND hwnd = nullptr;
    // Takes a reader's requests for the next frame; only while `alive`.
    AccessRecorder* recorder = nullptr;
    // Replaced whole by `publish`, so a pointer or reference to one of its items must not be kept
    // from one call to the next.
    AccessTree tree;
    bool alive = true;
};

namespace {

// The COM object for the client area. It keeps no widget data: each call looks the child number up
// in the shared tree, so the same number may mean another widget after the next frame.
class ClientAccessible final : public IAccessible {
public:
    explicit ClientAccessible(std::shared_ptr<AccessShared> shared) : shared_(std::move(shared)) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (out == nullptr) {
            return E_POINTER;
        }
        // `IAccessible` derives from `IDispatch`, which derives from `IUnknown`, so one pointer
        // serves all three.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, kIidAccessible)) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because `references_` no longer exists after `delete this`.
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) {
            delete this;
        }
        return static_cast<ULONG>(left);
    }

    // IDispatch: readers use the vtable, never names.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (count == nullptr) {
            return E_POINTER;
        }
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override
    {
        if (parent == nullptr) {
            return E_POINTER;
        }
        *parent = nullptr;
        // The parent of the client area is the window's own standard object, which the system
        // makes. The same error covers a window that is gone and an oleacc function that was not
        // found.
        if (!shared_->alive || oleacc().create_std_accessible_object == nullptr) {
            return RPC_E_DISCONNECTED;
        }
        return oleacc().create_std_accessible_object(shared_->hwnd, OBJID_WINDOW, IID_IDispatch,
                                                     reinterpret_cast<void**>(parent));
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override
    {
        if (count == nullptr) {
            return E_POINTER;
        }
        *count = shared_->alive ? static_cast<LONG>(items().size()) : 0;
        return S_OK;
    }
    // S_FALSE with a null `out` says the child exists but has no object, so the reader goes on
    // asking this one with the child's number. E_INVALIDARG says there is no such child.
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override
    {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = nullptr;
        // Every widget is a simple element of this object, not an object of its own.
        return item_of(child) != nullptr ? S_FALSE : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override
    {
        if (name == nullptr) {
            return E_POINTER;
        }
        *name = nullptr;
        // The title is a constant, so this answer works even after the window is gone; children
        // then fail, since `item_of` finds none.
        if (is_self(child)) {
            *name = SysAllocString(kWindowTitle);
            return S_OK;
        }
        const AccessItem* item = item_of(child);
        if (item == nullptr) {
            return E_INVALIDARG;
        }
        *name = bstr(item->name);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override
    {
        // A progress bar's value is its percentage, as a system progress bar's is.
        if (const AccessItem* item = item_of(child); item != nullptr && item->role == AccessRole::progress) {
            return text_of_role(child, AccessRole::progress, value,
                                [](const AccessItem& bar) { return bstr(bar.value); });
        }
        // Everything that is not a progress bar comes here, the client itself and unknown children
        // included; `text_of_role` picks the error for those and checks `value` for null.
        return text_of_role(child, AccessRole::field, value,
                            [](const AccessItem& item) { return bstr(item.value); });
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override
    {
        if (description == nullptr) {
            return E_POINTER;
        }
        *description = nullptr;
        // The client area is described by the screen it shows.
        if (is_self(child) && shared_->alive) {
            *description = bstr(shared_->tree.title());
            return S_OK;
        }
        return item_of(child) != nullptr ? S_FALSE : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override
    {
        return number_of(
            child, role, [] { return static_cast<LONG>(ROLE_SYSTEM_CLIENT); },
            [](const AccessItem& item) {
                switch (item.role) {
                case AccessRole::button:
                    return static_cast<LONG>(ROLE_SYSTEM_PUSHBUTTON);
                case AccessRole::field:
                    return static_cast<LONG>(ROLE_SYSTEM_TEXT);
                case AccessRole::progress:
                    return static_cast<LONG>(ROLE_SYSTEM_PROGRESSBAR);
                // Leaves the switch for the static text role below, which also takes a value no
                // case lists.
                case AccessRole::text:
                    break;
                }
                return static_cast<LONG>(ROLE_SYSTEM_STATICTEXT);
            });
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override
    {
        return number_of(
            child, state,
            [this] {
                // `&&` binds before `?:`, so a window that is gone counts as invisible, and
                // `alive` is tested before the handle is used.
                LONG value = shared_->alive && IsWindowVisible(shared_->hwnd) ? STATE_SYSTEM_FOCUSABLE
                                                                              : STATE_SYSTEM_INVISIBLE;
                if (shared_->alive && GetFocus() == shared_->hwnd) {
                    value |= STATE_SYSTEM_FOCUSED;
                }
                return value;
            },
            [](const AccessItem& item) {
                // Text and progress bars cannot be acted on, so they are read-only; buttons and
                // fields can take the focus.
                LONG value = item.role == AccessRole::text || item.role == AccessRole::progress ? STATE_SYSTEM_READONLY
                                                                                                : STATE_SYSTEM_FOCUSABLE;
                if (item.focused) {
                    value |= STATE_SYSTEM_FOCUSED;
                }
                return value;
            });
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* help) override
    {
        // The out values are cleared even though the call fails, here and in the next two methods,
        // so a caller that frees them anyway frees nothing.
        if (help != nullptr) {
            *help = nullptr;
        }
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) override
    {
        if (file != nullptr) {
            *file = nullptr;
        }
        if (topic != nullptr) {
            *topic = 0;
        }
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* shortcut) override
    {
        if (shortcut != nullptr) {
            *shortcut = nullptr;
        }
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override
    {
        if (focus == nullptr) {
            return E_POINTER;
        }
        VariantInit(focus);
        // The tree may still record a focused widget while another window has the keyboard, so the
        // Win32 focus is checked first.
        if (!shared_->alive || GetFocus() != shared_->hwnd) {
            return S_FALSE;
        }
        const int focused = shared_->tree.focused();
        focus->vt = VT_I4;
        // From index to child number: index 2 becomes child 3, and a negative index, meaning no
        // widget has the focus, becomes the client itself.
        focus->lVal = focused >= 0 ? focused + 1 : CHILDID_SELF;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override
    {
        if (selection == nullptr) {
            return E_POINTER;
        }
        VariantInit(selection);
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override
    {
        return text_of_role(child, AccessRole::button, action,
                            [](const AccessItem&) { return SysAllocString(kPress); });
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override
    {
        const AccessItem* item = item_of(child);
        if (item == nullptr) {
            return E_INVALIDARG;
        }
        // Taking the focus is the one selection supported, and an item whose id is 0 cannot be the
        // target of a request.
        if ((flags & SELFLAG_TAKEFOCUS) == 0 || item->id == 0) {
            return DISP_E_MEMBERNOTFOUND;
        }
        // `item_of` found the child, so the window is alive and both pointers can be used. The
        // window takes the keyboard now; the widget gets its focus when a frame handles the
        // request.
        SetFocus(shared_->hwnd);
        shared_->recorder->request_focus(item->id);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override
    {
        if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) {
            return E_POINTER;
        }
        if (!shared_->alive) {
            return RPC_E_DISCONNECTED;
        }
        RECT r{};
        if (is_self(child)) {
            GetClientRect(shared_->hwnd, &r);
        } else if (const AccessItem* item = item_of(child)) {
            // Item corners are floats in client coordinates; the casts drop the fraction, so 10.7
            // becomes 10.
            r = RECT{static_cast<LONG>(item->min.x), static_cast<LONG>(item->min.y), static_cast<LONG>(item->max.x),
                     static_cast<LONG>(item->max.y)};
        } else {
            return E_INVALIDARG;
        }
        // Only the corner needs converting, as the size is the same in both systems. With the
        // client area at (300, 200) on screen, an item from (20, 30) to (120, 70) is reported at
        // (320, 230), 100 wide and 40 high.
        POINT origin{r.left, r.top};
        ClientToScreen(shared_->hwnd, &origin);
        *left = origin.x;
        *top = origin.y;
        *width = r.right - r.left;
        *height = r.bottom - r.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override
    {
        if (end == nullptr) {
            return E_POINTER;
        }
        VariantInit(end);
        const LONG count = static_cast<LONG>(items().size());
        LONG target = 0;
        if (is_self(start)) {
            if (direction == NAVDIR_FIRSTCHILD) {
                target = 1;
            } else if (direction == NAVDIR_LASTCHILD) {
                target = count;
            } else {
                // Siblings of the client area are the window's to tell.
                return S_FALSE;
            }
        } else {
            if (item_of(start) == nullptr) {
                return E_INVALIDARG;
            }
            const LONG at = start.lVal;
            switch (direction) {
            // Directions follow the drawing order, not the layout: down and right both mean the
            // next child, up and left the previous one.
            case NAVDIR_NEXT:
            case NAVDIR_DOWN:
            case NAVDIR_RIGHT:
                target = at + 1;
                break;
            case NAVDIR_PREVIOUS:
            case NAVDIR_UP:
            case NAVDIR_LEFT:
                target = at - 1;
                break;
            default:
                return E_INVALIDARG;
            }
        }
        // One check covers both ends and the empty frame. With 3 children, next from 3 gives 4 and
        // previous from 1 gives 0; with none, the first child would be 1 and the last 0. All of
        // these end in S_FALSE with an empty variant.
        if (target < 1 || target > count) {
            return S_FALSE;
        }
        end->vt = VT_I4;
        end->lVal = target;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* hit) override
    {
        if (hit == nullptr) {
            return E_POINTER;
        }
        VariantInit(hit);
        if (!shared_->alive) {
            return RPC_E_DISCONNECTED;
        }
        POINT p{x, y};
        ScreenToClient(shared_->hwnd, &p);
        RECT client{};
        GetClientRect(shared_->hwnd, &client);
        if (PtInRect(&client, p) == FALSE) {
            return S_FALSE;
        }
        // Inside the client area the answer is the client itself unless an item below claims the
        // point.
        hit->vt = VT_I4;
        hit->lVal = CHILDID_SELF;
        const auto& list = items();
        const ImVec2 at(static_cast<float>(p.x), static_cast<float>(p.y));
        for (std::size_t i = 0; i < list.size(); ++i) {
            const AccessItem& item = list[i];
            // The right and bottom edges are excluded, so of two widgets that meet at x = 100, a
            // point at 100 belongs only to the right one. The loop does not stop at a match, which
            // lets a later item replace an earlier one.
            if (at.x >= item.min.x && at.x < item.max.x && at.y >= item.min.y && at.y < item.max.y) {
                // The last drawn is on top.
                hit->lVal = static_cast<LONG>(i + 1);
            }
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override
    {
        const AccessItem* item = item_of(child);
        if (item == nullptr) {
            // `item_of` gives null for the client itself too, so the two cases are told apart
            // here: the client exists but has no action.
            return is_self(child) ? DISP_E_MEMBERNOTFOUND : E_INVALIDARG;
        }
        if (item->role != AccessRole::button) {
            return DISP_E_MEMBERNOTFOUND;
        }
        // Done by the next frame, as a click would be.
        shared_->recorder->request_press(item->id);
        // S_OK means the request was recorded, not that the button has already acted.
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    // Private, so the object can only be made with `new` and ended by `Release`.
    ~ClientAccessible() = default;

    const std::vector<AccessItem>& items() const { return shared_->tree.items; }

    // The type is checked first because `lVal` is a member of a union and means nothing under
    // another `vt`.
    static bool is_self(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

    // A number (role, state) of the client itself or of a child, as a VT_I4; an
    // empty variant for a child that does not exist.
    template <typename OfSelf, typename OfItem>
    HRESULT number_of(const VARIANT& child, VARIANT* out, OfSelf of_self, OfItem of_item) const
    {
        if (out == nullptr) {
            return E_POINTER;
        }
        VariantInit(out);
        // The client is answered even after the window is gone, so `of_self` has to check `alive`
        // itself before it touches the handle. `of_item` runs only with an item that exists.
        if (is_self(child)) {
            out->vt = VT_I4;
            out->lVal = of_self();
            return S_OK;
        }
        const AccessItem* item = item_of(child);
        if (item == nullptr) {
            return E_INVALIDARG;
        }
        out->vt = VT_I4;
        out->lVal = of_item(*item);
        return S_OK;
    }

    // A text only children of `role` have (a field's value, a button's action): the
    // client itself and children of other roles have none.
    template <typename Text>
    HRESULT text_of_role(const VARIANT& child, AccessRole role, BSTR* out, Text text) const
    {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = nullptr;
        const AccessItem* item = item_of(child);
        if (item == nullptr) {
            // The two errors differ on purpose: one says the element exists but has no such text,
            // the other that there is no such child.
            return is_self(child) ? DISP_E_MEMBERNOTFOUND : E_INVALIDARG;
        }
        if (item->role != role) {
            return DISP_E_MEMBERNOTFOUND;
        }
        *out = text(*item);
        return S_OK;
    }

    // Children are numbered from 1 in the order the frame drew them.
    const AccessItem* item_of(const VARIANT& child) const
    {
        // The check that the other methods rely on: a non-null result also proves that the window
        // is alive. Number 0, the client itself, is refused here, so callers handle it apart. With
        // 3 items, children 1 to 3 map to indexes 0 to 2, and 4 gives null.
        if (!shared_->alive || child.vt != VT_I4 || child.lVal < 1 ||
            child.lVal > static_cast<LONG>(items().size())) {
            return nullptr;
        }
        return &items()[static_cast<std::size_t>(child.lVal - 1)];
    }

    std::shared_ptr<AccessShared> shared_;
    // Starts at 1 for the code that creates the object, which must call `Release` once when it is
    // done.
    LONG references_ = 1;
};

} // namespace

// Only the recorder's address is kept, so the recorder must outlive this object.
AccessibleWindow::AccessibleWindow(HWND hwnd, AccessRecorder& recorder) : shared_(std::make_shared<AccessShared>())
{
    shared_->hwnd = hwnd;
    shared_->recorder = &recorder;
}

AccessibleWindow::~AccessibleWindow()
{
    // Readers may still hold objects that share this state, so it is marked as gone rather than
    // freed. With `alive` false, `item_of` finds nothing, and the methods that use the recorder
    // return before they reach it.
    shared_->alive = false;
    shared_->recorder = nullptr;
}

void AccessibleWindow::publish(AccessTree tree)
{
    // The comparison needs the old tree, so it comes before the move. The new tree is in place
    // before any event is raised, because a reader may answer an event by asking at once about the
    // child it names.
    const std::vector<AccessChange> changes = access_changes(shared_->tree, tree);
    shared_->tree = std::move(tree);
    for (const AccessChange& change : changes) {
        // Events use the numbering `item_of` undoes: index 4 is announced as child 5.
        const LONG child = change.index + 1;
        switch (change.kind) {
        case AccessChange::Kind::screen:
            NotifyWinEvent(EVENT_OBJECT_REORDER, shared_->hwnd, OBJID_CLIENT, CHILDID_SELF);
            // The description of the client area is the tree's title, so a new screen changes it
            // as well as the children.
            NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, shared_->hwnd, OBJID_CLIENT, CHILDID_SELF);
            NotifyWinEvent(EVENT_OBJECT_SHOW, shared_->hwnd, OBJID_CLIENT, child);
            NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, shared_->hwnd, OBJID_CLIENT, child);
            break;
        case AccessChange::Kind::alert:
            NotifyWinEvent(EVENT_OBJECT_REORDER, shared_->hwnd, OBJID_CLIENT, CHILDID_SELF);
            NotifyWinEvent(EVENT_OBJECT_SHOW, shared_->hwnd, OBJID_CLIENT, child);
            NotifyWinEvent(EVENT_SYSTEM_ALERT, shared_->hwnd, OBJID_CLIENT, child);
            NotifyWinEvent(EVENT_OBJECT_LIVEREGIONCHANGED, shared_->hwnd, OBJID_CLIENT, child);
            break;
        case AccessChange::Kind::value:
            NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, shared_->hwnd, OBJID_CLIENT, child);
            break;
        case AccessChange::Kind::focus:
            // Matches `get_accFocus`: while another window has the keyboard, a widget gaining the
            // focus inside this one is not announced.
            if (GetFocus() == shared_->hwnd) {
                NotifyWinEvent(EVENT_OBJECT_FOCUS, shared_->hwnd, OBJID_CLIENT, child);
            }
            break;
        }
    }
}

LRESULT AccessibleWindow::answer(WPARAM wparam, LPARAM lparam)
{
    // Object ids are negative 32-bit numbers, and `lparam` may carry one widened with zeros:
    // OBJID_CLIENT, -4, can arrive as 0x00000000FFFFFFFC in 64 bits. Cutting it to a LONG makes it
    // compare equal either way.
    if (static_cast<LONG>(lparam) != OBJID_CLIENT || oleacc().lresult_from_object == nullptr) {
        return 0;
    }
    auto* object = new ClientAccessible(shared_);
    const LRESULT result = oleacc().lresult_from_object(kIidAccessible, wparam, object);
    // Gives up the reference the object was created with. References taken for the reader keep it
    // alive; if there are none, it is deleted here.
    object->Release();
    return result;
}

} // namespace kestrune
