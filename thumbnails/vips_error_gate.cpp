#include "thumbnails/vips_error_gate.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "thumbnails/vips_image.h"

namespace raravoz::thumbnails {

namespace {

// A short sentence from libvips' errors: the first line that tells what is wrong with the
// picture (not the steps that failed after it, such as the encoder's "unable to write to
// target"), its domain and anything quoted dropped, truncation said alike for every format.
std::string VipsReason() {
    const VipsApi& vips = Vips();
    const std::string text = vips.vips_error_buffer();
    vips.vips_error_clear();
    std::string reason;
    for (std::size_t start = 0; start < text.size() && reason.empty();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t colon = line.find(": ");
        if (colon != std::string::npos && line.find(' ') > colon) line.erase(0, colon + 2);
        for (const char* step : {"unable to write", "target", "error in tile", "unable to call",
                                 "vips_region", "threadpool"}) {
            if (line.find(step) != std::string::npos) line.clear();
        }
        bool quoted = false;
        for (const char c : line) {
            if (c == '"') {
                quoted = !quoted;
                if (quoted) reason += "it";
            } else if (!quoted) {
                reason += c;
            }
        }
        while (!reason.empty() && (reason.back() == ' ' || reason.back() == '.')) {
            reason.pop_back();
        }
    }
    std::string lower;
    for (const char c : reason) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    for (const char* cut :
         {"premature end", "unexpected end", "not enough data", "truncated", "out of data"}) {
        if (lower.find(cut) != std::string::npos) return "it is truncated";
    }
    if (lower.find("not in a known format") != std::string::npos) {
        return "it is not a picture in a format that can be read";
    }
    return reason.empty() ? "its picture data cannot be decoded" : reason;
}

// Pictures are made in libvips together, under a shared hold, and one made again alone under
// an exclusive one. A picture waiting to be made alone holds back new shared holds, which
// std::shared_mutex does not promise. Its interface, so that std::shared_lock and
// std::unique_lock hold it.
class VipsErrorGate {
  public:
    void lock_shared() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !alone_ && waiting_ == 0; });
        ++shared_;
    }
    void unlock_shared() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (--shared_ == 0) changed_.notify_all();
    }
    void lock() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++waiting_;
        changed_.wait(lock, [&] { return !alone_ && shared_ == 0; });
        --waiting_;
        alone_ = true;
    }
    void unlock() {
        std::lock_guard<std::mutex> lock(mutex_);
        alone_ = false;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t shared_ = 0;
    std::size_t waiting_ = 0;
    bool alone_ = false;
};

VipsErrorGate& ErrorGate() {
    static VipsErrorGate gate;
    return gate;
}

// A failure slower than this is not made again alone: the others would wait that long.
constexpr auto kRepeatableFailure = std::chrono::seconds(1);

}  // namespace

void FailInVips() {
    throw VipsFailure(VipsReason());
}

ThumbnailPair RunInErrorGate(const std::function<ThumbnailPair()>& make) {
    const auto started = std::chrono::steady_clock::now();
    try {
        const std::shared_lock<VipsErrorGate> shared(ErrorGate());
        return make();
    } catch (const VipsFailure&) {
        if (std::chrono::steady_clock::now() - started > kRepeatableFailure) throw;
    }
    const std::unique_lock<VipsErrorGate> alone(ErrorGate());
    Vips().vips_error_clear();
    return make();
}

}  // namespace raravoz::thumbnails
