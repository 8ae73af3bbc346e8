// The progress dialog's text.
#include "forms/progress_text.h"

namespace raravoz::forms {

namespace {

std::string CountText(const std::string& done, const std::string& total) {
    return "Making thumbnails: " + done + " of " + total;
}

}  // namespace

std::string ProgressText(const WorkProgress& progress) {
    if (progress.cancel.load()) return "Stopping...";
    const std::size_t total = progress.total.load();
    if (total == 0) return "Making thumbnails...";
    return CountText(std::to_string(progress.done.load()), std::to_string(total));
}

std::string WidestProgressText() {
    const std::string count(10, '9');
    return CountText(count, count);
}

}  // namespace raravoz::forms
