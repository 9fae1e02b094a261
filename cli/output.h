// Writing to the standard streams and output files without exceptions: a
// failed write is remembered on the stream, never thrown, so that reporting
// an error can never itself end the program.
#pragma once

#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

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
