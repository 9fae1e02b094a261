// The Windows corpus's calls as JSON on standard output, for the Node test
// that makes them through the WebAssembly module: every corpus array and
// every call with its function's signature in the host's letters. Numbers
// are given as the 16 hexadecimal digits of their bits, so that they reach
// the module exactly.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "corpus.h"

namespace {

void PrintHex(double v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  std::printf("\"%016" PRIx64 "\"", bits);
}

}  // namespace

int main() {
  const Corpus corpus = BuildCorpus();
  std::printf("{\"arrays\":[");
  for (std::size_t a = 0; a < corpus.arrays.size(); ++a) {
    const CorpusArray &array = corpus.arrays[a];
    std::printf("%s\n{\"rows\":%u,\"columns\":%u,\"values\":[", a ? "," : "",
                unsigned{array.rows}, unsigned{array.columns});
    for (std::size_t i = 0; i < array.values.size(); ++i) {
      if (i) std::printf(",");
      PrintHex(array.values[i]);
    }
    std::printf("]}");
  }
  std::printf("],\n\"calls\":[");
  for (std::size_t c = 0; c < corpus.calls.size(); ++c) {
    const CorpusCall &call = corpus.calls[c];
    const CorpusFunction *f = FindCorpusFunction(call.function);
    if (f == nullptr) {
      std::fprintf(stderr, "call %zu: %s is not a corpus function\n", c, call.function.c_str());
      return 1;
    }
    std::printf("%s\n{\"function\":\"%s\",\"signature\":\"%s\",\"arguments\":[", c ? "," : "",
                call.function.c_str(), f->signature().c_str());
    for (std::size_t i = 0; i < call.arguments.size(); ++i) {
      if (i) std::printf(",");
      PrintHex(call.arguments[i]);
    }
    std::printf("]}");
  }
  std::printf("]}\n");
  return 0;
}
