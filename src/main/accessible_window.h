#pragma once
// The installer's window as screen readers see it: the client area answers
// WM_GETOBJECT with an IAccessible (MSAA) object whose children are the widgets of
// the last frame shown, and each new frame raises the events readers announce.
#include <windows.h>

#include <memory>

#include "ui/access.h"

namespace kestrune {

struct AccessShared;

class AccessibleWindow {
public:
    // oleacc.dll is taken from the system folder when the first reader asks. A
    // reader's presses and focus requests go to `recorder`, which the frames are handed.
    AccessibleWindow(HWND hwnd, AccessRecorder& recorder);
    AccessibleWindow(const AccessibleWindow&) = delete;
    AccessibleWindow& operator=(const AccessibleWindow&) = delete;
    // Objects a reader still holds answer that they are gone.
    ~AccessibleWindow();

    // The record of the frame just shown.
    void publish(AccessTree tree);

    // The answer to WM_GETOBJECT; 0 for objects other than the client area.
    [[nodiscard]] LRESULT answer(WPARAM wparam, LPARAM lparam);

private:
    std::shared_ptr<AccessShared> shared_;
};

} // namespace kestrune
