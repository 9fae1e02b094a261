// Writing to the standard streams and output files without exceptions: a
// failed write is remembered on the stream, never thrown, so that reporting
// an error can never itself end the program.
#pragma once

#include <fmt/format.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

// Text assembled in place: Room(n) gives n writable bytes at its end and
// Commit(end) keeps what was written up to `end`, so that a row is written
// through a pointer without a length check per byte. The storage grows by
// doubling and never shrinks, so a buffer reused block after block stops
// allocating once it has held the largest.
struct TextBuffer {
  std::string storage;  // [0, size) the text; the rest room whose bytes mean nothing
  std::size_t size = 0;

  char *Room(std::size_t n) {
    if (storage.size() - size < n) Grow(n);
    return storage.data() + size;
  }
  void Commit(const char *end) { size = std::size_t(end - storage.data()); }
  void Append(std::string_view text) {
    if (text.empty()) return;  // an empty view may point nowhere
    std::memcpy(Room(text.size()), text.data(), text.size());
    size += text.size();
  }
  void Push(char c) {
    *Room(1) = c;
    ++size;
  }
  void Clear() { size = 0; }
  bool Empty() const { return size == 0; }
  std::string_view View() const { return {storage.data(), size}; }
  void Grow(std::size_t n);
};

// Writes `text` to `stream`; returns false when not all of it was written
// (the stream's error flag then stays set and WriteError tells why).
bool Write(std::FILE *stream, std::string_view text);

template <class... T>
bool Print(std::FILE *stream, fmt::format_string<T...> format, T &&...args) {
  return Write(stream, fmt::format(format, std::forward<T>(args)...));
}

// The system's reason for the last failed write to `stream` ("No space left
// on device"), or a general text when none was recorded.
std::string WriteError(std::FILE *stream);

// Flushes `stream`; true when everything written to it so far has arrived.
bool StreamIsSound(std::FILE *stream);

// Standard input, output and error that were closed when the program
// started are opened on /dev/null (input) and /dev/full (output), so that a
// file the program opens can never take their place and receive its
// messages, and a write to a closed output fails as it should.
void GuardStandardStreams();
