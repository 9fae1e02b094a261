// The ordered parallel pipeline of the batch command.
#include "batch_pipeline.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

// What the reader, the workers and the writer share, under one mutex: the
// work is coarse (a chunk holds many rows), so one lock is never contended
// for long.
struct Shared {
  std::mutex mutex;
  std::condition_variable slot_free;   // reader waits for a slot
  std::condition_variable work_ready;  // workers wait for a chunk
  std::condition_variable chunk_done;  // writer waits for the next chunk
  std::vector<std::size_t> free_slots;
  std::deque<std::pair<std::size_t, std::size_t>> to_work;  // slot, index below
  // For the chunks in flight, numbered in input order: the slot of chunk k
  // and whether its work is done, at index k % window (in flight are at
  // most `window` consecutive numbers, so the indices never collide).
  std::vector<std::size_t> slot_of;
  std::vector<char> done;
  uint64_t chunks_read = 0;
  std::size_t budget = 0;         // bytes the slots in flight may hold; 0: no bound
  std::size_t held = 0;           // bytes they hold
  std::vector<std::size_t> held_by;  // by slot
  bool input_ended = false;
  bool stopped = false;
  std::exception_ptr failure;

  void Fail(std::exception_ptr error) {
    std::lock_guard lock(mutex);
    if (!failure) failure = error;
    stopped = true;
    slot_free.notify_all();
    work_ready.notify_all();
    chunk_done.notify_all();
  }
};

// Runs a worker's or the writer's stage on a slot; false, with everyone
// told to stop, when it threw.
bool RunStage(Shared &s, const std::function<void(std::size_t)> &stage, std::size_t slot) {
  try {
    stage(slot);
    return true;
  } catch (...) {
    s.Fail(std::current_exception());
    return false;
  }
}

void Work(Shared &s, const PipelineStages &stages) {
  for (;;) {
    std::size_t slot = 0, at = 0;
    {
      std::unique_lock lock(s.mutex);
      s.work_ready.wait(lock, [&] { return s.stopped || !s.to_work.empty() || s.input_ended; });
      if (s.stopped || s.to_work.empty()) return;
      slot = s.to_work.front().first;
      at = s.to_work.front().second;
      s.to_work.pop_front();
    }
    if (!RunStage(s, stages.work, slot)) return;
    std::lock_guard lock(s.mutex);
    s.done[at] = 1;
    s.chunk_done.notify_one();
  }
}

void Write(Shared &s, const PipelineStages &stages, std::size_t window) {
  for (uint64_t next = 0;; ++next) {
    std::size_t slot = 0;
    {
      std::unique_lock lock(s.mutex);
      const std::size_t at = std::size_t(next % window);
      s.chunk_done.wait(lock, [&] {
        return s.stopped || (next < s.chunks_read && s.done[at]) ||
               (s.input_ended && next == s.chunks_read);
      });
      if (s.stopped || next == s.chunks_read) return;
      slot = s.slot_of[at];
    }
    if (!RunStage(s, stages.write, slot)) return;
    std::lock_guard lock(s.mutex);
    s.held -= s.held_by[slot];
    s.held_by[slot] = 0;
    s.done[std::size_t(next % window)] = 0;
    s.free_slots.push_back(slot);
    s.slot_free.notify_one();
  }
}

}  // namespace

int MachineJobs() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : int(n);
}

namespace {

// Blocks SIGINT and SIGTERM on the calling thread while it lives, so that
// the threads it starts inherit the block.
struct StopSignalsBlocked {
  sigset_t before;
  StopSignalsBlocked() {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &block, &before);
  }
  ~StopSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
};

// Starts a thread running `body`; false, with the reason kept, when the
// system refuses it.
template <class Body>
bool Start(std::vector<std::thread> &threads, Body body, std::string &refused) {
  try {
    threads.emplace_back(body);
    return true;
  } catch (const std::system_error &e) {
    if (refused.empty()) refused = e.code().message();
    return false;
  }
}

// Waits for a free slot within the budget, or with nothing in flight (a
// slot always holds at least one record, however long); false once the run
// has stopped.
bool TakeFreeSlot(Shared &s, std::size_t &slot) {
  std::unique_lock lock(s.mutex);
  s.slot_free.wait(lock, [&] {
    return s.stopped ||
           (!s.free_slots.empty() && (s.budget == 0 || s.held < s.budget || s.held == 0));
  });
  if (s.stopped) return false;
  slot = s.free_slots.back();
  s.free_slots.pop_back();
  return true;
}

// Hands a slot just read to the workers, or to the writer when the reader
// has worked it; at the end of the input (`more` false) tells every thread
// and returns false.
bool HandOver(Shared &s, std::size_t slot, bool more, std::size_t held, std::size_t window,
              bool reader_works) {
  std::lock_guard lock(s.mutex);
  s.held_by[slot] = held;
  s.held += held;
  if (!more) {
    s.free_slots.push_back(slot);
    s.input_ended = true;
    s.work_ready.notify_all();
    s.chunk_done.notify_all();
    return false;
  }
  const std::size_t at = std::size_t(s.chunks_read % window);
  s.slot_of[at] = slot;
  s.done[at] = reader_works ? 1 : 0;
  ++s.chunks_read;
  if (reader_works) {
    s.chunk_done.notify_one();
  } else {
    s.to_work.emplace_back(slot, at);
    s.work_ready.notify_one();
  }
  return true;
}

// The reader, on the calling thread: fills free slots in input order until
// the input ends or the run stops.
void Read(Shared &s, const PipelineStages &stages, std::size_t window, bool reader_works) {
  try {
    std::size_t slot = 0;
    while (TakeFreeSlot(s, slot)) {
      const bool more = stages.read(slot);
      if (more && reader_works) stages.work(slot);
      const std::size_t held = more && s.budget > 0 ? stages.held(slot) : 0;
      if (!HandOver(s, slot, more, held, window, reader_works)) break;
    }
  } catch (...) {
    s.Fail(std::current_exception());
  }
}

void RunSerially(const PipelineStages &stages) {
  while (stages.read(0)) {
    stages.work(0);
    stages.write(0);
  }
}

}  // namespace

PipelineThreads RunPipeline(int jobs, std::size_t window, const PipelineStages &stages,
                            std::size_t budget) {
  PipelineThreads started;
  if (jobs <= 1) {
    RunSerially(stages);
    return started;
  }
  window = std::max<std::size_t>(window, 2);
  Shared s;
  s.slot_of.assign(window, window);  // no slot
  s.done.assign(window, 0);
  s.held_by.assign(window, 0);
  s.budget = stages.held ? budget : 0;
  for (std::size_t i = window; i-- > 0;) s.free_slots.push_back(i);

  std::vector<std::thread> threads;
  threads.reserve(std::size_t(jobs) + 1);
  {
    const StopSignalsBlocked blocked;
    if (!Start(threads, [&] { Write(s, stages, window); }, started.refused)) {
      RunSerially(stages);
      return started;
    }
    for (int i = 0; i < jobs; ++i) {
      if (!Start(threads, [&] { Work(s, stages); }, started.refused)) break;
      ++started.workers;
    }
  }
  // Without a worker the reader works each chunk as it reads it.
  Read(s, stages, window, started.workers == 0);
  for (std::thread &t : threads) t.join();
  if (s.failure) std::rethrow_exception(s.failure);
  return started;
}
