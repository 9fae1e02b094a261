// Exception-free writing and the guard on the standard descriptors.
#include "output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

// The last write error of a few streams: the standard ones and an output
// file. Process-wide, since a writer thread may fail where main reports.
struct StreamError {
  // Null marks a free slot.
  std::FILE *stream = nullptr;
  int error = 0;
};
std::array<StreamError, 4> g_errors;
std::mutex g_errors_mutex;

void Remember(std::FILE *stream, int error) {
  const std::lock_guard<std::mutex> lock(g_errors_mutex);
  // Slots fill from the front and are not freed, so the first null one proves the stream has no
  // slot yet. A later error replaces the stream's earlier one.
  for (StreamError &e : g_errors) {
    if (e.stream == stream || e.stream == nullptr) {
      e = {stream, error};
      return;
    }
  }
  // With all four slots taken, the last is given up to the new stream.
  g_errors.back() = {stream, error};
}

}  // namespace

void TextBuffer::Grow(std::size_t n) {
  // The middle term covers a request that doubling would not: with 4000 of 4096 bytes used,
  // Room(5000) grows to 9000, not 8192.
  storage.resize(std::max({storage.size() * 2, size + n, std::size_t(4096)}));
}

bool Write(std::FILE *stream, std::string_view text) {
  if (text.empty()) return std::ferror(stream) == 0;
  // Cleared so that a short write which sets no errno is remembered as 0, which WriteError treats
  // as no reason known.
  errno = 0;
  const std::size_t written = std::fwrite(text.data(), 1, text.size(), stream);
  if (written == text.size()) return true;
  Remember(stream, errno);
  return false;
}

std::string WriteError(std::FILE *stream) {
  const std::lock_guard<std::mutex> lock(g_errors_mutex);
  for (const StreamError &e : g_errors) {
    if (e.stream == stream && e.error != 0) return std::strerror(e.error);
  }
  return "the write did not complete";
}

bool StreamIsSound(std::FILE *stream) {
  errno = 0;
  if (std::fflush(stream) != 0) Remember(stream, errno);
  return std::ferror(stream) == 0;
}

void GuardStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    // EBADF is the sign of a closed descriptor; open ones are left alone.
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = fd == 0 ? open("/dev/null", O_RDONLY) : open("/dev/full", O_WRONLY);
    if (opened < 0 && fd != 0) opened = open("/dev/null", O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}
