// The sound theme's bell over libcanberra, loaded at the first ring; without libcanberra it
// never plays, so the caller falls back to another beep.
#include "ui/sound_theme_bell.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#ifdef RARAVOZ_HAVE_CANBERRA
#include <canberra.h>
#include <dlfcn.h>
#endif
#ifdef RARAVOZ_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace raravoz::ui {

SoundThemeBell::SoundThemeBell(std::string driver, std::string device)
    : driver_(std::move(driver)), device_(std::move(device)) {}

#ifdef RARAVOZ_HAVE_CANBERRA

namespace {

// libcanberra, and libasound under its ALSA driver, with the libraries they need take longer
// to load than the program's whole start to its first paint; they are loaded at the first
// ring instead, once, and stay loaded for the rest of the run.
struct CanberraApi {
    decltype(&ca_context_create) create = nullptr;
    decltype(&ca_context_set_driver) set_driver = nullptr;
    decltype(&ca_context_change_device) change_device = nullptr;
    decltype(&ca_context_change_props) change_props = nullptr;
    decltype(&ca_context_open) open = nullptr;
    decltype(&ca_context_play) play = nullptr;
    decltype(&ca_context_destroy) destroy = nullptr;
    decltype(&ca_strerror) strerror = nullptr;
    std::string error;  // why libcanberra cannot be used; empty when it can
};

template <typename Function>
void Resolve(void* library, const char* name, Function& function, std::string& error) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr && error.empty()) {
        error = std::string("libcanberra cannot be loaded: it lacks ") + name;
    }
}

#ifdef RARAVOZ_HAVE_ALSA
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
#endif

// libcanberra's ALSA driver opens the sound device through libasound, which prints its own
// errors on standard error ("ALSA lib pcm.c:...: Unknown PCM default") where there is no
// sound device. The failure already comes back from Ring, and the caller falls back to
// another beep, so libasound is kept quiet. Where libasound cannot be loaded, the ALSA driver
// cannot be either, so there is nothing to silence.
void KeepSoundLibrariesQuiet() {
#ifdef RARAVOZ_HAVE_ALSA
    void* alsa = dlopen(RARAVOZ_ALSA_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) return;
    using SetHandler = decltype(&snd_lib_error_set_handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
        set(IgnoreAlsaError);
    }
#endif
}

CanberraApi LoadCanberra() {
    CanberraApi api;
    KeepSoundLibrariesQuiet();
    void* library = dlopen(RARAVOZ_CANBERRA_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        api.error =
            std::string("libcanberra cannot be loaded: ") + (why ? why : RARAVOZ_CANBERRA_SONAME);
        return api;
    }
    // Each missing function is an error; the first one is named.
    Resolve(library, "ca_context_create", api.create, api.error);
    Resolve(library, "ca_context_set_driver", api.set_driver, api.error);
    Resolve(library, "ca_context_change_device", api.change_device, api.error);
    Resolve(library, "ca_context_change_props", api.change_props, api.error);
    Resolve(library, "ca_context_open", api.open, api.error);
    Resolve(library, "ca_context_play", api.play, api.error);
    Resolve(library, "ca_context_destroy", api.destroy, api.error);
    Resolve(library, "ca_strerror", api.strerror, api.error);
    return api;
}

const CanberraApi& Canberra() {
    static const CanberraApi api = LoadCanberra();
    return api;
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
    const CanberraApi& ca = Canberra();
    if (!ca.error.empty()) {
        error_ = ca.error;
        return false;
    }
    int status = CA_SUCCESS;
    if (context_ == nullptr) {
        status = ca.create(&context_);
        if (status == CA_SUCCESS && !driver_.empty())
            status = ca.set_driver(context_, driver_.c_str());
        if (status == CA_SUCCESS && !device_.empty())
            status = ca.change_device(context_, device_.c_str());
        if (status == CA_SUCCESS)
            status = ca.change_props(context_, CA_PROP_APPLICATION_NAME, "Raravoz", nullptr);
        if (status == CA_SUCCESS) status = ca.open(context_);
        if (status != CA_SUCCESS && context_ != nullptr) {
            ca.destroy(context_);
            context_ = nullptr;  // tried afresh at the next ring: a sound server may start
        }
    }
    if (status == CA_SUCCESS) {
        status = ca.play(context_, 0, CA_PROP_EVENT_ID, "bell", CA_PROP_EVENT_DESCRIPTION, "Bell",
                         CA_PROP_CANBERRA_CACHE_CONTROL, "permanent", nullptr);
    }
    error_ = status == CA_SUCCESS ? std::string() : std::string(ca.strerror(status));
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
