// The desktop's bell: the "bell" sound of the freedesktop sound theme, played through
// libcanberra by the desktop's sound server or sound device.
#pragma once

#include <string>

struct ca_context;

namespace raravoz::ui {

class SoundThemeBell {
  public:
    // driver and device name libcanberra's output driver and device; empty for its own choice,
    // which reaches the desktop's sound server.
    explicit SoundThemeBell(std::string driver = {}, std::string device = {});
    ~SoundThemeBell();
    SoundThemeBell(const SoundThemeBell&) = delete;
    SoundThemeBell& operator=(const SoundThemeBell&) = delete;

    // Whether this build plays sounds at all: false when it was built without libcanberra.
    static bool Supported();

    // Starts the bell and returns at once; false when it cannot be played: no sound server or
    // device answers, the theme has no bell, or the program was built without libcanberra.
    bool Ring();
    // Why the last Ring failed, for a person; empty after a success.
    const std::string& Error() const { return error_; }

  private:
    std::string driver_;
    std::string device_;
    ca_context* context_ = nullptr;  // opened at the first ring, so start-up does not wait
    std::string error_;
};

}  // namespace raravoz::ui
