// A process-wide budget of the memory that decodes in flight may take: each decode reserves
// what its picture's header says it needs before it starts, and waits while the others hold too
// much. Requests are served in order, so a large one is not starved by a stream of small ones
// and runs alone when it needs most of the budget.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace raravoz::thumbnails {

class DecodeBudget {
  public:
    explicit DecodeBudget(std::uint64_t capacity) : capacity_(capacity) {}
    DecodeBudget(const DecodeBudget&) = delete;
    DecodeBudget& operator=(const DecodeBudget&) = delete;

    std::uint64_t capacity() const { return capacity_; }

    // Bytes held from the budget until it is destroyed.
    class Reservation {
      public:
        Reservation(DecodeBudget& budget, std::uint64_t bytes) : budget_(&budget), bytes_(bytes) {}
        Reservation(Reservation&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) {
            other.budget_ = nullptr;
        }
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;
        Reservation& operator=(Reservation&&) = delete;
        ~Reservation() {
            if (budget_ != nullptr) budget_->Release(bytes_);
        }

      private:
        DecodeBudget* budget_;
        std::uint64_t bytes_;
    };

    // Waits until bytes (at most the capacity) are free and no earlier request still waits.
    Reservation Reserve(std::uint64_t bytes) {
        std::unique_lock<std::mutex> lock(mutex_);
        const std::uint64_t ticket = nextTicket_++;
        ready_.wait(lock, [&] { return ticket == serving_ && used_ + bytes <= capacity_; });
        used_ += bytes;
        ++serving_;
        ready_.notify_all();
        return Reservation(*this, bytes);
    }

  private:
    void Release(std::uint64_t bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        used_ -= bytes;
        ready_.notify_all();
    }

    const std::uint64_t capacity_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::uint64_t used_ = 0;
    std::uint64_t nextTicket_ = 0;
    std::uint64_t serving_ = 0;
};

}  // namespace raravoz::thumbnails
