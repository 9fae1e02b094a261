// What a batch says on standard error besides its rows' complaints: the
// plan in force, progress on a terminal, and the closing warnings.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "batch_parts.h"

namespace batch {

void StartProgress(Progress &p, const BatchOptions &options, std::FILE *err) {
  p.enabled = options.progress;
  p.err = err;
  p.total_bytes = options.input_size;
  p.start = p.last = std::chrono::steady_clock::now();
}

// Called before another message goes to the same stream, so that it does not run on from the
// progress text: the line is wiped from its start, and nothing is sent when none is shown.
void ClearProgress(Progress &p) {
  if (p.shown) {
    Write(p.err, "\r\x1b[K");
    p.shown = false;
  }
}

// Draws only on an exact multiple of 1024 (2048 does, 2050 does not), so it has to be called as
// each row is counted. The clock is read just on those rows.
void TickProgress(Progress &p, int64_t rows, uint64_t bytes) {
  if (!p.enabled || rows % 1024 != 0) return;
  const auto now = std::chrono::steady_clock::now();
  // Nothing appears in the first second, and after that at most four updates a second.
  if (now - p.start < std::chrono::seconds(1) || now - p.last < std::chrono::milliseconds(250)) {
    return;
  }
  p.last = now;
  if (p.total_bytes > 0) {
    // The cap keeps the figure at 100% if more bytes are read than the size given at the start. A
    // total of 0 means no known size, and only rows are shown.
    const double percent = 100.0 * double(std::min(bytes, p.total_bytes)) / double(p.total_bytes);
    Print(p.err, "\rbelvane: {} rows, {:.0f}%\x1b[K", rows, percent);
  } else {
    Print(p.err, "\rbelvane: {} rows\x1b[K", rows);
  }
  // The text ends without a line break, so it is flushed by hand.
  std::fflush(p.err);
  p.shown = true;
}

void ReportPlan(const BatchPlan &plan, const std::string &name, std::FILE *err) {
  // Without this test a plan with nothing to tell would print the bare input name.
  if (!plan.defaults.empty() || !plan.blanks.empty() || !plan.empty_values.empty()) {
    std::vector<std::string> parts;
    if (!plan.defaults.empty()) {
      parts.push_back(fmt::format("defaults in force: {}", fmt::join(plan.defaults, ", ")));
    }
    if (!plan.blanks.empty()) {
      parts.push_back(fmt::format("blank cells (no column): {}", fmt::join(plan.blanks, ", ")));
    }
    if (!plan.empty_values.empty()) {
      parts.push_back(fmt::format("empty fields read as {}", fmt::join(plan.empty_values, ", ")));
    }
    Write(err, fmt::format("{}: {}\n", name, fmt::join(parts, "; ")));
  }
  for (const std::string &unused : plan.unused) {
    Print(err, "{}: warning: --default {} is not used: the file has that column\n", name, unused);
  }
  if (!plan.loose.empty()) {
    Print(err, "{}: columns taken by a name spelt otherwise: {}\n", name, fmt::join(plan.loose, ", "));
  }
  for (const std::string &warning : plan.warnings) Print(err, "{}: warning: {}\n", name, warning);
}

// Zero workers covers both a run with only a writer thread beside the reader and one with no extra
// thread at all; in either case the calling thread did the pricing.
void ReportThreads(BatchRun &run, const PipelineThreads &threads, int jobs) {
  if (threads.refused.empty()) return;
  ClearProgress(run.progress);
  Print(run.err, "belvane: warning: the system refused a thread ({}); the rows were priced {}\n",
        threads.refused,
        threads.workers > 0 ? fmt::format("by {} of the {} workers asked for", threads.workers, jobs)
                            : std::string("on one thread"));
}

BatchSummary FinishSummary(BatchRun &run, std::FILE *out) {
  const std::string &name = run.options.input_name;
  // The summary is moved out of the run, so this belongs at the very end, once, after the writer's
  // Finish has settled its counts.
  BatchSummary summary = std::move(run.summary);
  summary.lines = run.reader.Lines();
  // WriteOut adds rows to this count only after a successful write and flush, so rows still
  // pending when the output failed are not in it.
  summary.rows_written = run.writer.rows_written;
  if (run.writer.failed) summary.write_error = WriteError(out);
  if (run.spans > kSpanWarnings) {
    // ReadRow has already warned of the first kSpanWarnings rows; this gives the remainder as one
    // number.
    Print(run.err, "{}: warning: {} more rows hold a quoted field that spans lines\n", name,
          run.spans - kSpanWarnings);
  }
  // Only JSON output replaces bytes. The writer's total also takes in those replaced in the
  // header's names when the keys were built.
  const std::size_t replaced = run.writer.utf8_replaced;
  if (replaced > 0) {
    const bool one = replaced == 1;
    Print(run.err,
          "{}: warning: {} {} not UTF-8 (the first on line {}) {} written as "
          "U+FFFD, so that the JSON output stays valid\n",
          name, replaced, one ? "byte that is" : "bytes that are", run.first_replacement_line,
          one ? "is" : "are");
  }
  return summary;
}

}  // namespace batch
