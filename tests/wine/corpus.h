// The corpus of worksheet-function calls that the Windows add-in must answer
// exactly as the native library does: the calls, how to make each one
// through an untyped function address, and the text form of the results.
//
// The native generator evaluates every call against libbelvane.so and writes
// the expected results; the Windows driver makes the same calls through the
// .xll's exports and compares.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "belvane/belvane.h"

// One call: the function's exported name and its arguments in declaration
// order. Numbers (B) and 16-bit integers (I) are given by value; array
// arguments (K), and the double pointer of KVB_OMNVDPTOD, by the index of a
// corpus array, -1 standing for a null pointer.
struct CorpusCall {
  std::string function;
  std::vector<double> arguments;
};

// A worksheet array: rows x columns numbers, row by row.
struct CorpusArray {
  uint16_t rows;
  uint16_t columns;
  std::vector<double> values;
};

struct Corpus {
  std::vector<CorpusArray> arrays;
  std::vector<CorpusCall> calls;
};

// The whole corpus; the same on every platform.
Corpus BuildCorpus();

// What one call returned: one number, or an array copied out at once (the
// functions return static storage).
struct CorpusResult {
  bool is_array = false;
  uint16_t rows = 0;
  uint16_t columns = 0;
  std::vector<double> values;
};

using UntypedFunction = void (*)(void);

// An exported function: its name, its signature in the host's letters
// derived from its C declaration (result first: B double, I 16-bit integer,
// J 32-bit integer, K FpArray pointer, E double pointer), and the caller that
// converts a corpus call's arguments to that signature. The caller lays the
// corpus arrays out as FpArray records afresh for every call, so that no call
// sees another's leftovers, and copies the result out at once.
struct CorpusFunction {
  const char *name;
  std::string (*signature)();
  CorpusResult (*invoke)(UntypedFunction function, const CorpusCall &call, const Corpus &corpus);
};

// The exported worksheet functions the corpus calls, once each, for the
// tables that list them all (this one, and the native addresses of a
// program linked with the library): X(name) for every function.
#define BELVANE_CORPUS_FUNCTIONS(X)                                                  \
  X(KVB_YC_STRAIGHT) X(KVB_YC_OMNIVAR) X(KVB_YC_STR_RANGE) X(KVB_YC_OMNV_RANGE)       \
  X(KVB_YC_CF_RANGE) X(KVB_YC_CF) X(KVB_YC_OMNIVAR2) X(KVB_TRUE_YIELD)              \
  X(KVB_FORWARD_PRICE) X(KVB_YC_OMN2_RANGE) X(KVB_EQ_BOND_YIELD) X(KVB_GETVERSION) \
  X(KVB_OMNVDPTOD) X(KVB_OMNVAPTOD)

extern const CorpusFunction kCorpusFunctions[];
extern const int kCorpusFunctionCount;

// The entry named `name`, or null.
const CorpusFunction *FindCorpusFunction(const std::string &name);

// Number of arguments a signature takes.
inline int SignatureArguments(const std::string &signature) {
  return static_cast<int>(signature.size()) - 1;
}

// One line per call: "<index> <function> S <bits>" or
// "<index> <function> A <rows> <columns> <bits> ...", each number as the 16
// hexadecimal digits of its IEEE bit pattern so that it survives exactly.
std::string FormatResult(int index, const std::string &function, const CorpusResult &result);

// The reverse of FormatResult; false for a malformed line.
bool ParseResult(const std::string &line, int &index, std::string &function, CorpusResult &result);
