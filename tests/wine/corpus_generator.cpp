// Writes the expected result of every corpus call, as the native shared
// library computes it, for the Windows driver to compare against.
#include <cstdio>
#include <string>

#include "belvane/belvane.h"
#include "corpus.h"
#include "host/registration.h"
#include "native_functions.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <expected-results-file>\n", argv[0]);
    return 2;
  }
  // 1. Every registered function is called with the signature its type text
  //    gives; a declaration that disagrees would make the corpus meaningless.
  for (int row = 0; row < RegistrationRowCount(); ++row) {
    const char *name = RegistrationText(row, RC_PROCEDURE);
    const CorpusFunction *f = FindCorpusFunction(name);
    if (f == nullptr || f->signature() != RegistrationText(row, RC_TYPE_TEXT)) {
      std::fprintf(stderr, "%s: declared signature %s, registered as %s\n", name,
                   f ? f->signature().c_str() : "(none)", RegistrationText(row, RC_TYPE_TEXT));
      return 1;
    }
  }
  // 2. Evaluate every call and write its result.
  const Corpus corpus = BuildCorpus();
  std::FILE *out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  for (std::size_t i = 0; i < corpus.calls.size(); ++i) {
    const CorpusCall &call = corpus.calls[i];
    const CorpusFunction *f = FindCorpusFunction(call.function);
    if (f == nullptr ||
        SignatureArguments(f->signature()) != static_cast<int>(call.arguments.size())) {
      std::fprintf(stderr, "call %zu: %s takes other arguments\n", i, call.function.c_str());
      std::fclose(out);
      return 1;
    }
    const CorpusResult result = f->invoke(NativeFunction(call.function.c_str()), call, corpus);
    std::fprintf(out, "%s\n", FormatResult(static_cast<int>(i), call.function, result).c_str());
  }
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::printf("%zu corpus calls evaluated\n", corpus.calls.size());
  return 0;
}
