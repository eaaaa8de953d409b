#include "platform/Routine.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <exception>
#include <limits>

#include "platform/Log.h"

namespace platform {

void Routine::promise_type::unhandled_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    LogError(std::string("routine failed: ") + e.what());
  } catch (...) {
    LogError("routine failed with an unknown exception");
  }
  std::abort();
}

namespace {

// Frames are kept by size class up to 2 KB, one list per thread, freed when the thread ends.
constexpr std::size_t kGrain = 64;
constexpr std::size_t kClasses = 32;

struct FreeFrame {
  FreeFrame* next;
};

struct FreeFrames {
  std::array<FreeFrame*, kClasses> lists{};
  ~FreeFrames() {
    for (FreeFrame*& head : lists)
      while (FreeFrame* f = head) {
        head = f->next;
        ::operator delete(f);
      }
  }
};

thread_local FreeFrames free_frames;

std::size_t SizeClass(std::size_t size) {
  return (size + kGrain - 1) / kGrain;
}

}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
  const std::size_t c = SizeClass(size);
  if (c >= kClasses) return ::operator new(size);
  if (FreeFrame* f = free_frames.lists[c]) {
    free_frames.lists[c] = f->next;
    return f;
  }
  return ::operator new(c* kGrain);
}

void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept {
  const std::size_t c = SizeClass(size);
  if (c >= kClasses) {
    ::operator delete(frame);
    return;
  }
  auto* f = static_cast<FreeFrame*>(frame);
  f->next = free_frames.lists[c];
  free_frames.lists[c] = f;
}

Routine& Routine::operator=(Routine&& other) noexcept {
  if (this != &other) {
    if (handle_) handle_.destroy();
    handle_ = std::exchange(other.handle_, {});
  }
  return *this;
}

Routine::~Routine() {
  if (handle_) handle_.destroy();
}

Scheduler::~Scheduler() {
  KillAll();
}

RoutineId Scheduler::Start(const void* owner, Routine routine) {
  std::unique_ptr<RoutineSlot> slot;
  if (spare_slots_.empty()) {
    slot = std::make_unique<RoutineSlot>();
  } else {
    slot = std::move(spare_slots_.back());
    spare_slots_.pop_back();
    *slot = RoutineSlot{};
  }
  slot->id = next_id_++;
  slot->owner = owner;
  slot->handle = routine.Release();
  slot->scheduler = this;
  if (!slot->handle) return 0;
  slot->handle.promise().slot = slot.get();
  RoutineSlot& ref = *slot;
  slots_.push_back(std::move(slot));
  // Like a function call: the routine runs at once up to its first wait.
  Resume(ref);
  return ref.id;
}

void Scheduler::Resume(RoutineSlot& slot) {
  // Cleared before resuming, because the routine may set a new pending wait before resume returns.
  slot.waiting.reset();
  slot.running = true;
  slot.handle.resume();
  slot.running = false;
  // A finished coroutine stays suspended at its end, so its frame has to be destroyed here.
  if (slot.dead || slot.handle.done()) Destroy(slot);
}

void Scheduler::Destroy(RoutineSlot& slot) {
  slot.dead = true;
  // A routine that kills itself is destroyed once it has suspended.
  if (slot.running || !slot.handle) return;
  // Emptied before destroying, so that a destructor in the frame that leads back to this slot
  // finds nothing left to destroy.
  auto h = std::exchange(slot.handle, {});
  h.destroy();
}

void Scheduler::Kill(RoutineId id) {
  for (auto& s : slots_)
    if (s->id == id && !s->dead) Destroy(*s);
}

void Scheduler::KillOwnedBy(const void* owner) {
  for (auto& s : slots_)
    if (s->owner == owner && !s->dead) Destroy(*s);
}

void Scheduler::KillAll() {
  for (auto& s : slots_)
    if (!s->dead) Destroy(*s);
}

bool Scheduler::Alive(RoutineId id) const {
  return std::any_of(slots_.begin(), slots_.end(),
                     [id](const auto& s) { return s->id == id && !s->dead; });
}

void Scheduler::SetClock(double now, uint64_t frame) {
  now_ = now;
  frame_ = frame;
}

void Scheduler::Tick() {
  const double now = now_;
  const uint64_t frame = frame_;
  // Routines started during this tick wait for the next frame.
  const size_t count = slots_.size();
  for (size_t i = 0; i < count; ++i) {
    RoutineSlot& s = *slots_[i];
    if (s.dead || frame < s.not_before_frame) continue;
    const bool ready = s.waiting ? s.waiting->ready : now + 1e-9 >= s.wake_at;
    if (!ready) continue;
    if (!s.waiting && s.timed) s.timer_fired_frame = frame;
    Resume(s);
  }
  // Finished slots are kept for the routines still to come.
  size_t kept = 0;
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i]->dead && !slots_[i]->handle) {
      slots_[i]->waiting.reset();
      spare_slots_.push_back(std::move(slots_[i]));
    } else if (i != kept) {
      slots_[kept++] = std::move(slots_[i]);
    } else {
      ++kept;
    }
  }
  slots_.resize(kept);
}

size_t Scheduler::Count() const {
  return std::count_if(slots_.begin(), slots_.end(), [](const auto& s) { return !s->dead; });
}

// A NextFrame wait counts with the time it began, so the result can lie in the past. Infinity can
// still mean that routines wait on results, which HasPendingWaits tells.
double Scheduler::NextWake() const {
  double next = std::numeric_limits<double>::infinity();
  for (const auto& s : slots_)
    if (!s->dead && !s->waiting) next = std::min(next, s->wake_at);
  return next;
}

bool Scheduler::HasPendingWaits() const {
  return std::any_of(slots_.begin(), slots_.end(),
                     [](const auto& s) { return !s->dead && s->waiting; });
}

void Wait::await_suspend(Routine::Handle h) const noexcept {
  RoutineSlot* slot = h.promise().slot;
  // Back-to-back waits count from when the previous one was due, so a typewriter or a
  // countdown keeps its pace instead of drifting by a frame each step.
  const bool chained =
      slot->timer_fired_frame == slot->scheduler->Frame() && slot->timer_fired_frame;
  // If a wait due at 1.00 ended in the frame at 1.01, a following Wait(0.1) is due at 1.10, not
  // 1.11. The test for a nonzero frame keeps a timer that never fired from matching frame 0.
  const double base = chained ? slot->wake_at : slot->scheduler->Now();
  slot->wake_at = base + seconds;
  slot->timed = true;
  slot->not_before_frame = slot->scheduler->Frame() + 1;
}

void NextFrame::await_suspend(Routine::Handle h) const noexcept {
  RoutineSlot* slot = h.promise().slot;
  // Already due, so only not_before_frame holds it back. With `timed` false, a Wait that follows
  // counts from the clock.
  slot->wake_at = slot->scheduler->Now();
  slot->timed = false;
  slot->not_before_frame = slot->scheduler->Frame() + 1;
}

}  // namespace platform
