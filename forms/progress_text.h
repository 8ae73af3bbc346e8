// The text of the progress dialog that counts the thumbnails, in both front ends.
#pragma once

#include <string>

#include "forms/platform.h"

namespace raravoz::forms {

// "Making thumbnails: 12 of 300" (without a total yet, "Making thumbnails..."), and
// "Stopping..." once cancelled.
std::string ProgressText(const WorkProgress& progress);

// The longest text ProgressText gives, which the dialog's fixed width fits: counts of ten
// digits, more files than a folder can hold (NTFS and ext4 count at most 2^32 - 1).
std::string WidestProgressText();

}  // namespace raravoz::forms
