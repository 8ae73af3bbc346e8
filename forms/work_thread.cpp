// The front ends' work thread.
#include "forms/work_thread.h"

#include <utility>

namespace raravoz::forms {

WorkThread::WorkThread(const std::function<void()>& work, std::function<void()> ended)
    : thread_([this, &work, ended = std::move(ended)] {
          try {
              work();
          } catch (...) {
              failure_ = std::current_exception();
          }
          finished_.store(true);
          ended();
      }) {}

WorkThread::~WorkThread() {
    if (thread_.joinable()) thread_.join();
}

std::exception_ptr WorkThread::Join() {
    if (thread_.joinable()) thread_.join();
    return failure_;
}

}  // namespace raravoz::forms
