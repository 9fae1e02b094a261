// Running a program for the end-to-end tests: no shell, standard input from
// a file, standard output and error captured, or made to fail.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
  int exit_code = -1;  // -1 when the program did not exit normally
  int signal = 0;      // the signal that ended it, when one did
  std::string out;
  std::string err;
};

// Where a standard output stream of the program goes.
enum class Sink {
  kCapture,     // a file the test reads afterwards
  kFull,        // /dev/full: every write fails with "No space left on device"
  kClosed,      // the descriptor is closed
  kBrokenPipe,  // a pipe whose reading end is already closed
};

struct ProgramStreams {
  Sink out = Sink::kCapture;
  Sink err = Sink::kCapture;
  bool ignore_sigpipe = false;  // the program starts with SIGPIPE ignored, as under some shells
};

// Runs `program` with `args`; standard input comes from `stdin_path` (or
// /dev/null when empty).
ProgramRun RunProgram(const std::string &program, const std::vector<std::string> &args,
                      const std::string &stdin_path = "", const ProgramStreams &streams = {});

// A fresh directory for one test's files.
std::string MakeTempDir();

std::string ReadFileText(const std::string &path);
void WriteFileText(const std::string &path, const std::string &text);
