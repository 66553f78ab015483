#include "platform/folder_picker.h"

#include <windows.h>
#include <shobjidl.h>

#include "platform/text.h"
#include "platform/unique_handle.h"

namespace kestrune::platform {

namespace {

// COM for this thread, for as long as the dialog lives.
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

} // namespace

std::optional<std::string> pick_folder()
{
    const ComApartment apartment;
    ComPtr<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, /*outer: none*/ nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(dialog.put())))) {
        return std::nullopt;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    if (FAILED(dialog->GetOptions(&options)) || FAILED(dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM))) {
        return std::nullopt;
    }
    if (FAILED(dialog->Show(/*owner: none*/ nullptr))) {
        return std::nullopt; // cancelled, or the dialog could not be shown
    }
    ComPtr<IShellItem> item;
    if (FAILED(dialog->GetResult(item.put()))) {
        return std::nullopt;
    }
    UniqueCoTaskMemString path;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, path.put())) || !path) {
        return std::nullopt;
    }
    // Unpaired surrogates become U+FFFD in the conversion.
    return to_utf8(path.get());
}

} // namespace kestrune::platform
