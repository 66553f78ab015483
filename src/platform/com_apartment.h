#pragma once
// COM for the calling thread while an object of the shell is in use. A thread that
// has COM already (the window's, apartment-threaded) keeps it as it was.
#include <objbase.h>

namespace kestrune::platform {

class ComApartment {
public:
    ComApartment() noexcept : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComApartment()
    {
        if (ok_) {
            CoUninitialize();
        }
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool ok_;
};

} // namespace kestrune::platform
