// Output files that replace their target whole, and the stop signals.
#include "output_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "commands.h"

namespace {

volatile std::sig_atomic_t g_stop_signal = 0;

// The named output file being written, for the handler of a second signal
// to remove: a fixed buffer, since the handler may not allocate.
char g_temp_path[4096] = {};
std::atomic<bool> g_temp_set{false};

void OnStopSignal(int signal) {
  if (g_stop_signal != 0) {
    if (g_temp_set.load()) unlink(g_temp_path);
    std::signal(signal, SIG_DFL);
    raise(signal);
    return;
  }
  g_stop_signal = signal;
}

void RememberTemp(const std::string &path) {
  if (path.size() >= sizeof g_temp_path) return;
  std::memcpy(g_temp_path, path.c_str(), path.size() + 1);
  g_temp_set.store(true);
}

void ForgetTemp() { g_temp_set.store(false); }

std::string ErrnoText() { return std::strerror(errno); }

}  // namespace

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Reads and writes go on after the handler; the reader watches for the
  // stop where it waits (in poll, which is never restarted).
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGINT, SIGTERM}) {
    struct sigaction before {};
    // A signal ignored when the program started (nohup, a background job
    // of a shell without job control) stays ignored.
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

const volatile std::sig_atomic_t *StopSignal() { return &g_stop_signal; }

ReplacingFile::ReplacingFile(const std::string &target) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Replacing a symbolic link would cut it: the file it names is replaced.
  fs::path path = target;
  if (fs::is_symlink(path, ec)) {
    path = fs::weakly_canonical(path, ec);
    if (ec) throw UsageError(fmt::format("cannot write \"{}\": {}", target, ec.message()));
  }
  target_ = path.string();
  struct stat existing {};
  const bool exists = stat(target_.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    throw UsageError(fmt::format("-o \"{}\" is a directory", target));
  }
  if (exists && !S_ISREG(existing.st_mode)) {
    in_place_ = true;
    stream_ = std::fopen(target_.c_str(), "wb");
    if (!stream_) throw UsageError(fmt::format("cannot write \"{}\": {}", target, ErrnoText()));
    return;
  }
  directory_ = path.parent_path().empty() ? std::string(".") : path.parent_path().string();
  // A new file gets the mode a plain create would give it; a replaced one
  // keeps its own.
  const mode_t umask_bits = umask(0);
  umask(umask_bits);
  const mode_t mode = exists ? (existing.st_mode & 07777) : (0666 & ~umask_bits);

#ifdef O_TMPFILE
  // The file is linked in through /proc at the end, so both must work.
  if (access("/proc/self/fd", F_OK) == 0) {
    fd_ = open(directory_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd_ >= 0) unnamed_ = true;
  }
#endif
  if (fd_ < 0) {
    std::string name = directory_ + "/." + path.filename().string() + ".XXXXXX";
    fd_ = mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) throw UsageError(fmt::format("cannot write \"{}\": {}", target, ErrnoText()));
    temp_path_ = name;
    RememberTemp(temp_path_);
  }
  // A replaced file keeps its owner where this process may give it (as
  // root); where it may not, the file is this user's, as any new file is.
  if (exists && (existing.st_uid != geteuid() || existing.st_gid != getegid())) {
    [[maybe_unused]] const int given = fchown(fd_, existing.st_uid, existing.st_gid);
  }
  if (fchmod(fd_, mode) != 0 && !unnamed_) {
    const std::string why = ErrnoText();
    Abandon();
    throw UsageError(fmt::format("cannot write \"{}\": {}", target, why));
  }
  stream_ = fdopen(fd_, "wb");
  if (!stream_) {
    const std::string why = ErrnoText();
    Abandon();
    throw UsageError(fmt::format("cannot write \"{}\": {}", target, why));
  }
}

ReplacingFile::~ReplacingFile() {
  if (!done_) Abandon();
}

std::string ReplacingFile::Commit() {
  done_ = true;
  const auto fail = [&](std::string why) {
    Abandon();
    return why;
  };
  if (in_place_) {
    const bool ok = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
    const std::string why = ok ? "" : ErrnoText();
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (!ok) return why;
    return closed ? "" : ErrnoText();
  }
  if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) return fail(ErrnoText());
  // On the disk before it takes the name, so that a crash after the rename
  // cannot leave the new name on a file without its rows.
  if (fsync(fd_) != 0) return fail(ErrnoText());
  if (unnamed_) {
    const std::string proc = fmt::format("/proc/self/fd/{}", fd_);
    const std::string base = std::filesystem::path(target_).filename().string();
    for (int attempt = 0; temp_path_.empty(); ++attempt) {
      const std::string name =
          fmt::format("{}/.{}.{}-{}", directory_, base, getpid(), attempt);
      if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temp_path_ = name;
        RememberTemp(temp_path_);
      } else if (errno != EEXIST || attempt > 100) {
        return fail(ErrnoText());
      }
    }
  }
  if (std::rename(temp_path_.c_str(), target_.c_str()) != 0) return fail(ErrnoText());
  ForgetTemp();
  temp_path_.clear();
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  fd_ = -1;
  // The new name on the disk as well.
  const int dir = open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return closed ? "" : ErrnoText();
}

void ReplacingFile::Abandon() {
  done_ = true;
  if (stream_) {
    std::fclose(stream_);
  } else if (fd_ >= 0) {
    close(fd_);
  }
  stream_ = nullptr;
  fd_ = -1;
  if (!temp_path_.empty()) {
    ForgetTemp();
    unlink(temp_path_.c_str());
    temp_path_.clear();
  }
}
