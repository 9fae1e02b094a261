// An ordered parallel pipeline over chunks of work: one reader, N workers
// and one writer, with a fixed number of chunks in flight, so that memory
// stays bounded whatever the input's length and the output comes in input
// order whatever the order in which the workers finish.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// The three stages, each given the index of a chunk slot in [0, window).
// The caller owns the slots; a slot is handed to one stage at a time, and
// returns to `read` only after `write` has finished with it.
struct PipelineStages {
  // Fills the slot from the input, on the calling thread, in input order;
  // false at the end of the input (the slot then holds nothing to write).
  std::function<bool(std::size_t slot)> read;
  // Turns a filled slot into output, on one of the workers, in any order.
  std::function<void(std::size_t slot)> work;
  // Emits a slot, on one thread, strictly in the order the slots were read.
  std::function<void(std::size_t slot)> write;
  // The bytes a filled slot holds until it is written, for the budget of
  // RunPipeline; may be empty (no budget).
  std::function<std::size_t(std::size_t slot)> held = nullptr;
};

// What RunPipeline could start.
struct PipelineThreads {
  int workers = 0;      // worker threads that ran (0: every stage on the calling thread)
  std::string refused;  // why the system refused a thread; empty when none was refused
};

// Runs the stages until `read` returns false and every chunk read has been
// written. With jobs <= 1 everything runs on the calling thread, one slot
// at a time (slot 0 only). Otherwise `jobs` worker threads and one writer
// thread run beside the reader, with at most `window` slots in flight (at
// least 2), and no slot is read while those in flight hold `budget` bytes
// or more (by `held`; 0: no such bound), so that memory stays bounded
// however wide the records. A thread the system refuses is done without: the run goes on
// with the workers started (the reader does the work when none is, and all
// runs on the calling thread when not even the writer starts), and the
// output is the same. The worker and writer threads do not take the
// process's SIGINT and SIGTERM, which the calling thread handles. The first
// exception any stage throws stops the reading, lets the threads finish,
// and is rethrown here.
PipelineThreads RunPipeline(int jobs, std::size_t window, const PipelineStages &stages,
                            std::size_t budget = 0);

// The number of worker threads that fits the machine: its hardware
// threads, at least 1.
int MachineJobs();
