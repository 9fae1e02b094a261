// The batch's output file, written whole or not at all, and the signals
// that stop a run cleanly.
#pragma once

#include <csignal>
#include <cstdio>
#include <string>

// An output file that replaces its target only once it is complete: the
// rows go to a file beside the target, which takes the target's name when
// the run succeeds. A run that fails or is killed leaves the target as it
// was. Where the file system allows, the file written has no name until
// then, so that not even SIGKILL leaves anything behind; elsewhere a
// hidden ".NAME.XXXXXX" beside it is removed on failure and on a stop.
// A target that exists and is not a regular file (a device, a pipe) is
// written in place, since it cannot be replaced.
class ReplacingFile {
 public:
  // Opens the file; throws UsageError naming `target` when it cannot be.
  explicit ReplacingFile(const std::string &target);
  ReplacingFile(const ReplacingFile &) = delete;
  ReplacingFile &operator=(const ReplacingFile &) = delete;
  // Without Commit, the file written is dropped.
  ~ReplacingFile();

  std::FILE *stream() const { return stream_; }
  // True when the target is written in place (not replaced).
  bool in_place() const { return in_place_; }

  // Flushes the file to the disk and gives it the target's name. Returns
  // why that failed; empty when the target now holds the new file.
  std::string Commit();
  // Drops what was written; the target stays as it was.
  void Abandon();

 private:
  std::string target_;     // the name asked for, symbolic links followed
  std::string temp_path_;  // the named file written, when it has a name
  std::string directory_;
  std::FILE *stream_ = nullptr;
  int fd_ = -1;
  bool in_place_ = false;
  bool unnamed_ = false;   // written without a name until Commit
  bool done_ = false;
};

// Installs handlers for SIGINT and SIGTERM that record the signal's number
// in StopSignal(): a run that watches it stops reading and finishes in
// order. A second such signal ends the program at once by its default
// action, after removing any named output file being written.
void InstallStopSignals();
const volatile std::sig_atomic_t *StopSignal();
