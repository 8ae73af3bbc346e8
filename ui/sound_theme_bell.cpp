// The sound theme's bell over libcanberra; without libcanberra it never plays, so the caller
// falls back to another beep.
#include "ui/sound_theme_bell.h"

#include <mutex>
#include <utility>
#include <vector>

#ifdef RARAVOZ_HAVE_CANBERRA
#include <canberra.h>
#endif
#ifdef RARAVOZ_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace raravoz::ui {

SoundThemeBell::SoundThemeBell(std::string driver, std::string device)
    : driver_(std::move(driver)), device_(std::move(device)) {}

#ifdef RARAVOZ_HAVE_CANBERRA

namespace {

#ifdef RARAVOZ_HAVE_ALSA
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
#endif

// libcanberra's ALSA driver opens the sound device through libasound, which prints its own
// errors on standard error ("ALSA lib pcm.c:...: Unknown PCM default") where there is no
// sound device. The failure already comes back from Ring, and the caller falls back to
// another beep, so libasound is kept quiet.
void KeepSoundLibrariesQuiet() {
#ifdef RARAVOZ_HAVE_ALSA
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(IgnoreAlsaError); });
#endif
}

}  // namespace

bool SoundThemeBell::Supported() {
    return true;
}

// An open context is never destroyed: its output driver is a module that libcanberra unloads
// on destroy, while the thread playing the last bell may still be running in it. The contexts
// stay reachable here until the process ends.
SoundThemeBell::~SoundThemeBell() {
    if (context_ == nullptr) return;
    static std::mutex mutex;
    static auto* const kept = new std::vector<ca_context*>;  // never destroyed, so reachable
    const std::lock_guard lock(mutex);
    kept->push_back(context_);
}

bool SoundThemeBell::Ring() {
    int status = CA_SUCCESS;
    if (context_ == nullptr) {
        KeepSoundLibrariesQuiet();
        status = ca_context_create(&context_);
        if (status == CA_SUCCESS && !driver_.empty())
            status = ca_context_set_driver(context_, driver_.c_str());
        if (status == CA_SUCCESS && !device_.empty())
            status = ca_context_change_device(context_, device_.c_str());
        if (status == CA_SUCCESS)
            status =
                ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, "Raravoz", nullptr);
        if (status == CA_SUCCESS) status = ca_context_open(context_);
        if (status != CA_SUCCESS && context_ != nullptr) {
            ca_context_destroy(context_);
            context_ = nullptr;  // tried afresh at the next ring: a sound server may start
        }
    }
    if (status == CA_SUCCESS) {
        status = ca_context_play(context_, 0, CA_PROP_EVENT_ID, "bell", CA_PROP_EVENT_DESCRIPTION,
                                 "Bell", CA_PROP_CANBERRA_CACHE_CONTROL, "permanent", nullptr);
    }
    error_ = status == CA_SUCCESS ? std::string() : std::string(ca_strerror(status));
    return status == CA_SUCCESS;
}

#else

bool SoundThemeBell::Supported() {
    return false;
}

SoundThemeBell::~SoundThemeBell() = default;

bool SoundThemeBell::Ring() {
    error_ = "built without libcanberra";
    return false;
}

#endif

}  // namespace raravoz::ui
