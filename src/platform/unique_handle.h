#pragma once
// The Windows kinds of the one owner template (base/unique_resource.h), one alias
// each, after WIL's resource.h: registry keys, kernel handles, file handles (whose
// invalid value is INVALID_HANDLE_VALUE), find handles, COM interface pointers,
// strings the shell allocates with CoTaskMemAlloc, memory given back with LocalFree,
// and GDI bitmaps and memory device contexts.
#include <windows.h>
#include <objbase.h>

#include "base/unique_resource.h"

namespace kestrune::platform {

struct KeyTraits {
    using type = HKEY;
    static HKEY invalid() noexcept { return nullptr; }
    static void close(HKEY key) noexcept { RegCloseKey(key); }
};

struct BitmapTraits {
    using type = HBITMAP;
    static HBITMAP invalid() noexcept { return nullptr; }
    static void close(HBITMAP bitmap) noexcept { DeleteObject(bitmap); }
};

// Made by CreateCompatibleDC; given back with DeleteDC (not ReleaseDC).
struct MemoryDcTraits {
    using type = HDC;
    static HDC invalid() noexcept { return nullptr; }
    static void close(HDC dc) noexcept { DeleteDC(dc); }
};

struct HandleTraits {
    using type = HANDLE;
    static HANDLE invalid() noexcept { return nullptr; }
    static void close(HANDLE handle) noexcept { CloseHandle(handle); }
};

// CreateFileW and FindFirstFileExW report failure as INVALID_HANDLE_VALUE, not as a null handle.
struct FileTraits {
    using type = HANDLE;
    static HANDLE invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE handle) noexcept { CloseHandle(handle); }
};

struct FindTraits {
    using type = HANDLE;
    static HANDLE invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE handle) noexcept { FindClose(handle); }
};

template <class Interface>
struct ComTraits {
    using type = Interface*;
    static Interface* invalid() noexcept { return nullptr; }
    static void close(Interface* p) noexcept { p->Release(); }
};

struct CoTaskMemStringTraits {
    using type = PWSTR;
    static PWSTR invalid() noexcept { return nullptr; }
    static void close(PWSTR text) noexcept { CoTaskMemFree(text); }
};

// Memory the system hands over to be given back with LocalFree (SID and security
// descriptor texts, for instance).
template <class Pointer>
struct LocalTraits {
    using type = Pointer;
    static Pointer invalid() noexcept { return nullptr; }
    static void close(Pointer p) noexcept { LocalFree(p); }
};

using UniqueKey = UniqueResource<KeyTraits>;
using UniqueHandle = UniqueResource<HandleTraits>;
using UniqueFile = UniqueResource<FileTraits>;
using UniqueFind = UniqueResource<FindTraits>;
template <class Interface>
using ComPtr = UniqueResource<ComTraits<Interface>>;
using UniqueCoTaskMemString = UniqueResource<CoTaskMemStringTraits>;
template <class Pointer>
using UniqueLocal = UniqueResource<LocalTraits<Pointer>>;
using UniqueBitmap = UniqueResource<BitmapTraits>;
using UniqueMemoryDc = UniqueResource<MemoryDcTraits>;

} // namespace kestrune::platform
