#include "platform/folder_picker.h"

#include <windows.h>
#include <shobjidl.h>

#include "platform/com_apartment.h"
#include "platform/text.h"
#include "platform/unique_handle.h"

namespace kestrune::platform {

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
