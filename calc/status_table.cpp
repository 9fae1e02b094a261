// Prints the status catalogue as the command-line tool words it, one line a
// catalogued code: the code, a tab, and the text `belvane batch` writes in
// its status message column ("519 Data: Bad MMKT DPA"). The bond blotter
// looks its status messages up in this table.
#include <cstdio>

#include "invoke.h"
#include "status/status.h"

int main() {
  constexpr int kCategories = 8;    // OK, C, D, F, FP, IF, U and the unnamed one
  constexpr int kNumbers = 256;
  for (int category = 0; category < kCategories; ++category)
    for (int number = 0; number < kNumbers; ++number) {
      const StatusCode code = category * kNumbers + number;
      if (code != 0 && StatusIsCatalogued(code)) std::printf("%d\t%s\n", code, StatusText(code).c_str());
    }
  return 0;
}
