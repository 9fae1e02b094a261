// The native library's result of every corpus call: written out for the
// Windows driver to compare against, or checked against the committed
// baseline of reviewed results.
//
//   corpus_generator <results-file>          writes the results
//   corpus_generator --check <baseline-file> compares them with the baseline
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "belvane/belvane.h"
#include "corpus.h"
#include "host/registration.h"
#include "native_functions.h"

namespace {

// Every registered function is called with the signature its type text
// gives; a declaration that disagrees would make the corpus meaningless.
bool SignaturesAgree() {
  for (int row = 0; row < RegistrationRowCount(); ++row) {
    const char *name = RegistrationText(row, RC_PROCEDURE);
    const CorpusFunction *f = FindCorpusFunction(name);
    if (f == nullptr || f->signature() != RegistrationText(row, RC_TYPE_TEXT)) {
      std::fprintf(stderr, "%s: declared signature %s, registered as %s\n", name,
                   f ? f->signature().c_str() : "(none)", RegistrationText(row, RC_TYPE_TEXT));
      return false;
    }
  }
  return true;
}

// One result line per call, in corpus order; false when a call does not
// fit its function.
bool Evaluate(std::vector<std::string> &lines) {
  const Corpus corpus = BuildCorpus();
  for (std::size_t i = 0; i < corpus.calls.size(); ++i) {
    const CorpusCall &call = corpus.calls[i];
    const CorpusFunction *f = FindCorpusFunction(call.function);
    if (f == nullptr ||
        SignatureArguments(f->signature()) != static_cast<int>(call.arguments.size())) {
      std::fprintf(stderr, "call %zu: %s takes other arguments\n", i, call.function.c_str());
      return false;
    }
    const CorpusResult result = f->invoke(NativeFunction(call.function.c_str()), call, corpus);
    lines.push_back(FormatResult(static_cast<int>(i), call.function, result));
  }
  return true;
}

int Write(const char *path, const std::vector<std::string> &lines) {
  std::FILE *out = std::fopen(path, "w");
  if (out == nullptr) {
    std::perror(path);
    return 1;
  }
  for (const std::string &line : lines) std::fprintf(out, "%s\n", line.c_str());
  if (std::fclose(out) != 0) {
    std::perror(path);
    return 1;
  }
  std::printf("%zu corpus calls evaluated\n", lines.size());
  return 0;
}

// Every line the same, bit for bit; otherwise the first differences and
// what to do about them.
int Check(const char *path, const std::vector<std::string> &lines) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "%s: cannot read the baseline\n", path);
    return 1;
  }
  std::vector<std::string> baseline;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) baseline.push_back(line);
  std::size_t differ = 0;
  const std::size_t common = std::min(baseline.size(), lines.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (baseline[i] == lines[i]) continue;
    if (++differ <= 10) {
      std::printf("baseline: %s\n", baseline[i].c_str());
      std::printf("native:   %s\n", lines[i].c_str());
    }
  }
  if (baseline.size() != lines.size())
    std::printf("the baseline holds %zu calls, the corpus %zu\n", baseline.size(), lines.size());
  if (differ == 0 && baseline.size() == lines.size()) {
    std::printf("%zu corpus calls match the baseline bit for bit\n", lines.size());
    return 0;
  }
  std::printf(
      "%zu of %zu calls differ from the baseline %s.\n"
      "A change meant to move results: see what moved with bench/corpus_diff.py,\n"
      "regenerate with scripts/corpus_baseline.sh, and say why in the commit.\n",
      differ, common, path);
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: %s <results-file> | --check <baseline-file>\n", argv[0]);
    return 2;
  }
  if (!SignaturesAgree()) return 1;
  std::vector<std::string> lines;
  if (!Evaluate(lines)) return 1;
  return check ? Check(argv[2], lines) : Write(argv[1], lines);
}
