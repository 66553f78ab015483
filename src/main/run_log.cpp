#include "main/run_log.h"

#include "platform/files.h"
#include "platform/system.h"

namespace kestrune {

void RunLog::operator()(const std::string& step) const
{
    if (path_) {
        (void)platform::append_line(*path_, platform::local_time_stamp() + " " + step);
    }
}

RunLog window_run_log()
{
    const std::optional<std::string> folder = platform::temporary_folder();
    if (!folder) {
        return RunLog();
    }
    const std::string path = *folder + "\\" + kWindowLogName;
    if (const auto size = platform::file_size(path); size && *size > kWindowLogLimit) {
        // Set aside whole: the newest lines of the run before stay readable beside the new log.
        (void)platform::move_path(path, *folder + "\\" + kWindowLogOldName, /*replace*/ true);
    }
    return RunLog(path);
}

} // namespace kestrune
