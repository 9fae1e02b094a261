// `belvane batch`: a portfolio file priced row by row through
// KVB_YC_OMN2_RANGE, streamed so that memory does not grow with the file.
// The stages are in batch_reading, batch_plan, batch_pricing, batch_writer
// and batch_summary; this file runs them in order.
#include <fmt/format.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#include "batch_parts.h"
#include "commands.h"

namespace {

using namespace batch;

// The writing stage: a chunk's complaints, then its rows, in input order.
void WriteChunk(BatchRun &run, RowChunk &chunk) {
  Writer &w = run.writer;
  if (w.failed) return;
  if (!chunk.messages.empty()) {
    ClearProgress(run.progress);
    Write(run.err, chunk.messages);
  }
  if (w.format == BatchFormat::kTable && !chunk.table_lines) {
    for (std::size_t r = 0; r < chunk.count; ++r) EmitRow(w, chunk.rows[r].cells);
    if (w.table_started) run.table_widths_known.store(true, std::memory_order_release);
  } else {
    EmitText(w, chunk.text.View(), int64_t(chunk.count));
  }
  run.summary.failed += chunk.failed;
  run.summary.unreadable += chunk.unreadable;
  w.utf8_replaced += chunk.utf8_replaced;
  if (run.first_replacement_line == 0) run.first_replacement_line = chunk.first_replacement_line;
  if (w.failed) run.write_failed.store(true, std::memory_order_relaxed);
  for (std::size_t r = 0; r < chunk.count; ++r) {
    TickProgress(run.progress, ++run.rows_emitted, chunk.bytes_read);
  }
}

BatchSummary RunBatchOn(CsvReader &reader, std::FILE *out, std::FILE *err,
                        const BatchOptions &options) {
  const std::string &name = options.input_name;
  reader.stop = options.stop;
  std::vector<std::string> header = ReadHeader(reader, options);
  const std::vector<std::size_t> stale = ResultNamedColumns(header);
  CheckResultNamedColumns(header, stale, options, err);
  const BatchPlan plan =
      PlanBatch(header, options.defaults, options.date_format, name, options.blanks);
  ReportPlan(plan, name, err);

  BatchRun run{reader, options, err};
  SetUpWriter(run.writer, options, out, std::move(header), stale);
  // Bytes of the header shown as U+FFFD come first: they are on its line.
  run.first_replacement_line = run.writer.utf8_replaced > 0 ? reader.record_line : 0;
  StartProgress(run.progress, options, err);

  // Rows go through in chunks: read in order, priced and formatted by the
  // workers, written in order. With --jobs 1 one chunk at a time, all on
  // this thread.
  const int jobs = std::max(1, options.jobs);
  run.chunks.resize(jobs > 1 ? kChunksPerJob * std::size_t(jobs) : 1);
  run.field_cost = run.writer.format == BatchFormat::kTable ? kTableFieldCost : kFieldCost;
  const RowPricing pricing{&plan, &run.writer, name, reader.delimiter, &run.table_widths_known};
  PipelineStages stages;
  stages.read = [&](std::size_t slot) { return ReadChunk(run, run.chunks[slot]); };
  stages.work = [&](std::size_t slot) { PriceChunk(pricing, run.chunks[slot]); };
  stages.held = [&](std::size_t slot) { return run.chunks[slot].cost; };
  stages.write = [&](std::size_t slot) { WriteChunk(run, run.chunks[slot]); };
  const PipelineThreads threads = RunPipeline(jobs, run.chunks.size(), stages, kBytesInFlight);
  ReportThreads(run, threads, jobs);
  ClearProgress(run.progress);
  Finish(run.writer);
  return FinishSummary(run, out);
}

}  // namespace

BatchSummary RunBatch(std::istream &in, std::FILE *out, std::FILE *err,
                      const BatchOptions &options) {
  CsvReader reader(in, options.delimiter);
  return RunBatchOn(reader, out, err, options);
}

BatchSummary RunBatch(int fd, std::FILE *out, std::FILE *err, const BatchOptions &options) {
  struct stat before {};
  const bool regular = fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
  // Standard input may start part-way into its file.
  const off_t offset = regular ? std::max<off_t>(lseek(fd, 0, SEEK_CUR), 0) : 0;
  CsvReader reader(fd, options.delimiter);
  BatchSummary summary = RunBatchOn(reader, out, err, options);
  struct stat after {};
  // (A file that says it is empty and is not, such as those of /proc, has
  // no size to compare.)
  if (regular && summary.stopped.empty() && summary.write_error.empty() &&
      fstat(fd, &after) == 0 && (before.st_size > 0 || after.st_size > 0)) {
    const bool resized = after.st_size != before.st_size ||
                         reader.bytes_read + uint64_t(offset) != uint64_t(before.st_size);
    const bool touched = after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
                         after.st_mtim.tv_nsec != before.st_mtim.tv_nsec;
    if (resized || touched) {
      summary.stopped = fmt::format(
          "{}: the file changed while it was read ({} bytes at the start, {} read, {} at the "
          "end{}): rows may be cut, missing or from two versions; run again on a finished file",
          options.input_name, before.st_size, reader.bytes_read, after.st_size,
          touched && !resized ? ", and it was written to" : "");
    }
  }
  return summary;
}
