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

void RunLog::set_aside_when_grown() const
{
    if (!path_) {
        return;
    }
    if (const auto size = platform::file_size(*path_); size && *size > kWindowLogLimit) {
        // Set aside whole: the newest lines of the run before stay readable beside the new log.
        const std::string folder = path_->substr(0, path_->find_last_of('\\'));
        (void)platform::move_path(*path_, folder + "\\" + kWindowLogOldName, /*replace*/ true);
    }
}

RunLog window_run_log()
{
    const std::optional<std::string> folder = platform::temporary_folder();
    return folder ? RunLog(*folder + "\\" + kWindowLogName) : RunLog();
}

} // namespace kestrune
