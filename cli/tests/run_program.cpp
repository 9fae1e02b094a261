// Running a program without a shell and capturing what it prints.
#include "run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Runs a program by fork and execv and hands back how it ended and what it wrote. The child puts
// its three standard streams in place before the exec; the parent waits for it to end and then
// reads the capture files into the result. Those files have fixed names in one directory shared by
// every run of the process, so runs must follow one another and not overlap.
std::string ReadFileText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFileText(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string MakeTempDir() {
  std::string pattern = "/tmp/belvane_cli_test_XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer, and
  // `pattern` then holds the real path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

namespace {

// In the child: puts `sink` on descriptor `fd`; false when it cannot.
bool Attach(int fd, Sink sink, const std::string &capture_path) {
  switch (sink) {
    case Sink::kCapture:
    case Sink::kFull: {
      const int f = sink == Sink::kFull
                        ? open("/dev/full", O_WRONLY)
                        : open(capture_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (f < 0 || dup2(f, fd) != fd) return false;
      // If `fd` was free, open may return that very number; dup2 then changes nothing, and closing
      // `f` would close the stream just attached.
      if (f != fd) close(f);
      return true;
    }
    case Sink::kClosed:
      close(fd);
      return true;
    case Sink::kBrokenPipe: {
      int ends[2];
      if (pipe(ends) != 0) return false;
      // With no reader left, a write raises SIGPIPE, or fails with EPIPE where that signal is
      // ignored.
      close(ends[0]);
      if (dup2(ends[1], fd) != fd) return false;
      if (ends[1] != fd) close(ends[1]);
      return true;
    }
  }
  return false;
}

}  // namespace

ProgramRun RunProgram(const std::string &program, const std::vector<std::string> &args,
                      const std::string &stdin_path, const ProgramStreams &streams) {
  // One capture directory per test process, removed when the process ends.
  struct CaptureDir {
    std::string path = MakeTempDir();
    ~CaptureDir() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const CaptureDir capture;
  const std::string &dir = capture.path;
  const std::string out_path = dir + "/stdout", err_path = dir + "/stderr";

  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(program.c_str()));
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);

  // Files from an earlier run must not be read as this run's output.
  std::error_code ec;
  std::filesystem::remove(out_path, ec);
  std::filesystem::remove(err_path, ec);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = open(stdin_path.empty() ? "/dev/null" : stdin_path.c_str(), O_RDONLY);
    // _exit skips static destructors, so a failing child does not delete the capture directory the
    // parent still uses.
    if (in < 0 || dup2(in, 0) != 0) _exit(127);
    // Closed descriptors last, so that no other stream takes their number.
    for (const bool closing : {false, true}) {
      if ((streams.out == Sink::kClosed) == closing && !Attach(1, streams.out, out_path)) _exit(127);
      if ((streams.err == Sink::kClosed) == closing && !Attach(2, streams.err, err_path)) _exit(127);
    }
    // An ignored signal stays ignored across execv, so the default is set explicitly too, whatever
    // the test process inherited.
    signal(SIGPIPE, streams.ignore_sigpipe ? SIG_IGN : SIG_DFL);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ProgramRun run;
  // A program that exits with 3 gives exit_code 3 and signal 0; one killed by SIGPIPE gives -1 and
  // 13. A child that fails before or at execv shows up as 127.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  // A stream that was not captured has no file, as old ones were removed before the fork, and
  // reads as an empty string.
  run.out = ReadFileText(out_path);
  run.err = ReadFileText(err_path);
  return run;
}
