// The add-in opened in the stand-in host, which recalculates the corpus of
// worksheet calls the way a host with several calculation threads does:
// functions registered thread-safe run on those threads, all at once, and
// give the single-threaded answers bit for bit; a host too old for the
// marker keeps every call on its main thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "belvane/belvane.h"
#include "host/addin.h"
#include "host/registration.h"
#include "host/standin/standin_host.h"
#include "wine/corpus.h"
#include "wine/native_functions.h"

namespace {

void Collect(int, const char *line, void *context) {
  static_cast<std::vector<std::string> *>(context)->push_back(line);
}

std::vector<std::string> Recalculate(int threads, int &on_threads) {
  std::vector<std::string> lines;
  on_threads = StandinRecalculate(threads, NativeFunction, Collect, &lines);
  return lines;
}

// Calls in the corpus to functions that a sheet can reach (the registered
// ones), which a host may give to its calculation threads.
int RegisteredCalls() {
  int n = 0;
  for (const CorpusCall &call : BuildCorpus().calls)
    for (int row = 0; row < RegistrationRowCount(); ++row)
      n += call.function == RegistrationText(row, RC_PROCEDURE);
  return n;
}

TEST(AddinRecalculation, ThreadSafeFunctionsGiveTheSerialAnswersOnFourThreads) {
  for (int version : {11, 16}) {
    SCOPED_TRACE("host version " + std::to_string(version));
    StandinReset();
    StandinSetVersion(version);
    ASSERT_EQ(xlAutoOpen(), 1);
    int serial_on_threads = -1, on_threads = -1;
    const std::vector<std::string> serial = Recalculate(0, serial_on_threads);
    const std::vector<std::string> threaded = Recalculate(4, on_threads);
    ASSERT_EQ(serial.size(), BuildCorpus().calls.size());
    EXPECT_EQ(serial_on_threads, 0);
    EXPECT_EQ(on_threads, version >= 12 ? RegisteredCalls() : 0);
    ASSERT_EQ(threaded.size(), serial.size());
    int differing = 0;
    for (std::size_t i = 0; i < serial.size(); ++i)
      if (threaded[i] != serial[i] && ++differing <= 5)
        ADD_FAILURE() << "call " << i << ":\n  threads: " << threaded[i] << "\n  serial:  " << serial[i];
    EXPECT_EQ(differing, 0);
    xlAutoClose();
  }
}

}  // namespace
