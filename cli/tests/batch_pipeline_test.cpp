// The ordered pipeline under load: chunks come out in the order they went
// in whatever order the workers finish them, no more than the window is
// ever in flight, and a failure in any stage ends the run and reaches the
// caller instead of hanging it.
#include "batch_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// A run over `chunks` numbered chunks; work on a chunk takes a random few
// microseconds so that workers finish out of order.
struct ChunkRun {
  int jobs;
  std::size_t window;
  int chunks;
  std::vector<int> slot_value;  // the chunk number each slot holds
  std::vector<int> slot_result;
  std::vector<int> written;
  int next = 0;
  std::atomic<int> in_flight{0};
  std::atomic<int> most_in_flight{0};

  ChunkRun(int jobs, std::size_t window, int chunks)
      : jobs(jobs), window(window), chunks(chunks), slot_value(std::max<std::size_t>(window, 2)),
        slot_result(slot_value.size()) {}

  PipelineStages Stages() {
    PipelineStages stages;
    stages.read = [this](std::size_t slot) {
      if (next == chunks) return false;
      slot_value.at(slot) = next++;
      const int now = ++in_flight;
      int most = most_in_flight.load();
      while (now > most && !most_in_flight.compare_exchange_weak(most, now)) {
      }
      return true;
    };
    stages.work = [this](std::size_t slot) {
      const int value = slot_value.at(slot);
      thread_local std::mt19937 random(std::random_device{}());
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 200));
      slot_result.at(slot) = value * 3 + 1;
    };
    stages.write = [this](std::size_t slot) {
      written.push_back(slot_result.at(slot));
      --in_flight;
    };
    return stages;
  }
};

TEST(BatchPipeline, OutputKeepsTheInputOrderAndTheWindow) {
  struct Case {
    int jobs;
    std::size_t window;
    int chunks;
  };
  for (const Case c : {Case{1, 1, 50}, Case{2, 2, 300}, Case{3, 7, 500}, Case{8, 16, 2000},
                       Case{8, 1, 100}, Case{4, 4, 0}, Case{4, 8, 1}}) {
    SCOPED_TRACE(testing::Message() << c.jobs << " jobs, window " << c.window);
    ChunkRun run(c.jobs, c.window, c.chunks);
    RunPipeline(c.jobs, c.window, run.Stages());
    ASSERT_EQ(run.written.size(), std::size_t(c.chunks));
    for (int i = 0; i < c.chunks; ++i) ASSERT_EQ(run.written[std::size_t(i)], i * 3 + 1);
    EXPECT_LE(std::size_t(run.most_in_flight.load()), std::max<std::size_t>(c.window, 2));
    EXPECT_EQ(run.in_flight.load(), 0);
  }
}

TEST(BatchPipeline, AFailingStageEndsTheRunAndReachesTheCaller) {
  for (const char *stage : {"read", "work", "write"}) {
    for (int jobs : {1, 4}) {
      SCOPED_TRACE(testing::Message() << stage << " with " << jobs << " jobs");
      ChunkRun run(jobs, 8, 1000);
      PipelineStages stages = run.Stages();
      const std::string failing = stage;
      if (failing == "read") {
        stages.read = [&, read = stages.read](std::size_t slot) {
          if (run.next == 37) throw std::runtime_error("read failed");
          return read(slot);
        };
      } else if (failing == "work") {
        stages.work = [&, work = stages.work](std::size_t slot) {
          if (run.slot_value.at(slot) == 37) throw std::runtime_error("work failed");
          work(slot);
        };
      } else {
        stages.write = [&, write = stages.write](std::size_t slot) {
          if (run.written.size() == 37) throw std::runtime_error("write failed");
          write(slot);
        };
      }
      try {
        RunPipeline(jobs, 8, stages);
        ADD_FAILURE() << "no exception";
      } catch (const std::runtime_error &e) {
        EXPECT_EQ(std::string(e.what()), failing + " failed");
      }
      // What was written before the failure is the input's beginning, in order.
      ASSERT_LE(run.written.size(), 37u);
      for (std::size_t i = 0; i < run.written.size(); ++i) {
        EXPECT_EQ(run.written[i], int(i) * 3 + 1);
      }
    }
  }
}

// Chunks that each hold 10 bytes under a budget of 25: at most three are in
// flight (the third read while two hold 20), however large the window; a
// chunk above the budget alone still goes through.
TEST(BatchPipeline, TheBudgetBoundsTheBytesInFlight) {
  struct Case {
    std::size_t held, budget;
    int most;
  };
  for (const Case c : {Case{10, 25, 3}, Case{100, 25, 1}, Case{10, 0, 16}}) {
    SCOPED_TRACE(testing::Message() << c.held << " bytes a chunk, budget " << c.budget);
    ChunkRun run(8, 16, 400);
    PipelineStages stages = run.Stages();
    stages.held = [&](std::size_t) { return c.held; };
    RunPipeline(8, 16, stages, c.budget);
    ASSERT_EQ(run.written.size(), 400u);
    for (int i = 0; i < 400; ++i) ASSERT_EQ(run.written[std::size_t(i)], i * 3 + 1);
    EXPECT_LE(run.most_in_flight.load(), c.most);
  }
}

}  // namespace
