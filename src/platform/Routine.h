#pragma once
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

class Scheduler;
struct RoutineSlot;

// A resumable routine: a C++20 coroutine that waits on game time or on a pending result.
// It belongs to an owner (a component) and is destroyed, never resumed, when the owner goes.
// Coroutine parameters must be taken by value; member coroutines may use `this`, because
// the routine cannot outlive its component.
class Routine {
 public:
  struct promise_type {
    RoutineSlot* slot = nullptr;
    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
    // Frames come from free lists by size: a battle starts routines at every hit.
    static void* operator new(std::size_t size);
    static void operator delete(void* frame, std::size_t size) noexcept;
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept;
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine();

  Handle Release() { return std::exchange(handle_, {}); }

 private:
  Handle handle_;
};

// Shared state of a result that arrives later (a background load, a server reply).
struct PendingState {
  virtual ~PendingState() = default;
  bool ready = false;   // ended, with a value or failed
  bool failed = false;  // ended without a value
};

// A result that arrives later. It ends once: with a value (Set) or failed (Fail), whichever
// comes first; a late value after a failure is dropped. Awaiting a failed Pending yields T{}, so
// the types awaited this way make T{} mean "nothing came" (a network error, false, no table).
template <class T>
class Pending {
 public:
  struct State : PendingState {
    std::optional<T> value;
  };
  Pending() : state_(std::make_shared<State>()) {}
  void Set(T value) const {
    if (state_->ready) return;
    state_->value = std::move(value);
    state_->ready = true;
  }
  void Fail() const {
    if (state_->ready) return;
    state_->value.emplace();
    state_->failed = true;
    state_->ready = true;
  }
  bool Ready() const { return state_->ready; }
  bool Failed() const { return state_->failed; }
  T& Value() const { return *state_->value; }
  const std::shared_ptr<State>& state() const { return state_; }

 private:
  std::shared_ptr<State> state_;
};

// The producing side of a Pending, held by whoever will deliver it (a routine takes it as a
// parameter). Destroyed before delivering (the routine was killed with its owner, the transport
// was torn down), it fails the Pending: nobody awaits a producer that is gone.
template <class T>
class Promise {
 public:
  explicit Promise(Pending<T> pending = {}) : pending_(std::move(pending)) {}
  Promise(Promise&& other) noexcept : pending_(std::exchange(other.pending_, std::nullopt)) {}
  Promise& operator=(Promise&&) = delete;
  Promise(const Promise&) = delete;
  Promise& operator=(const Promise&) = delete;
  ~Promise() {
    if (pending_) pending_->Fail();
  }
  void Set(T value) const { pending_->Set(std::move(value)); }
  const Pending<T>& pending() const { return *pending_; }

 private:
  std::optional<Pending<T>> pending_;
};

using RoutineId = uint64_t;

struct RoutineSlot {
  RoutineId id = 0;
  const void* owner = nullptr;
  Routine::Handle handle;
  double wake_at = 0;              // game time at which a timed wait ends
  uint64_t not_before_frame = 0;   // a wait always lasts at least until the next frame
  uint64_t timer_fired_frame = 0;  // frame in which a timed wait last ended
  bool timed = false;              // the current wait is a Wait, not a NextFrame
  std::shared_ptr<PendingState> waiting;
  bool running = false;
  bool dead = false;
  Scheduler* scheduler = nullptr;
};

// Runs the routines of one engine. Resumption happens only inside Tick, on the main thread.
class Scheduler {
 public:
  ~Scheduler();
  RoutineId Start(const void* owner, Routine routine);
  void Kill(RoutineId id);
  void KillOwnedBy(const void* owner);
  void KillAll();
  bool Alive(RoutineId id) const;
  // The game clock of the frame that begins; read once per frame by every wait.
  void SetClock(double now, uint64_t frame);
  // Resumes every routine whose wait is over.
  void Tick();
  double Now() const { return now_; }
  uint64_t Frame() const { return frame_; }
  size_t Count() const;
  // Earliest game time at which a timed routine wants to run (infinity when none).
  double NextWake() const;
  bool HasPendingWaits() const;

 private:
  void Resume(RoutineSlot& slot);
  void Destroy(RoutineSlot& slot);
  std::vector<std::unique_ptr<RoutineSlot>> slots_;
  std::vector<std::unique_ptr<RoutineSlot>> spare_slots_;  // finished ones, for the next Start
  RoutineId next_id_ = 1;
  double now_ = 0;
  uint64_t frame_ = 0;
};

// co_await Wait(seconds): resume once `seconds` of game time have passed (at least one frame).
struct Wait {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

// co_await NextFrame(): resume at the next frame.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

// co_await pending: resume at the first frame after the result has arrived or the pending failed;
// yields the value (T{} after a failure).
template <class T>
struct PendingAwaiter {
  Pending<T> pending;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().slot->waiting = pending.state();
  }
  T await_resume() const { return std::move(pending.Value()); }
};
template <class T>
PendingAwaiter<T> operator co_await(Pending<T> pending) {
  return PendingAwaiter<T>{std::move(pending)};
}

}  // namespace platform
