// The parts of TemporaryFileWatch that both platforms share (signal_cleanup.cpp), and the
// handlers each platform installs (signal_cleanup_posix.cpp, signal_cleanup_win32.cpp).
#pragma once

#include <cstddef>

#include "core/signal_cleanup.h"

namespace raravoz::signal_detail {

inline constexpr std::size_t kSlots = TemporaryFileWatch::kMaxWatched;

// Takes a free slot of the table of watched files, waiting while every one is taken.
std::size_t TakeSlot();
void ReleaseSlot(std::size_t slot);

// The handlers are installed while any file is watched, and the earlier ones put back when the
// last watch ends.
void AddWatcher();
void RemoveWatcher();

// The platform's own: installs its handlers, and puts back what was there before.
void Install();
void Uninstall();

}  // namespace raravoz::signal_detail
