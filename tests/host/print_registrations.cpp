// Opens the add-in against the stand-in host and prints what it registered,
// one line a registration: the name the sheet calls (the function text) and
// the macro type ("1" listed by the Function Wizard, "0" hidden). The Calc
// tests compare the function names of the workbooks Calc saves with it.
#include <cstdio>
#include <string>

#include "host/addin.h"
#include "host/standin/standin_host.h"

int main() {
  StandinReset();
  xlAutoOpen();
  for (int i = 0; i < StandinCallCount(); ++i) {
    // "149|-|S:module|S:procedure|S:type|S:function text|S:arguments|S:macro type|...",
    // through the newer interface with "12:" in front.
    std::string call = StandinCall(i);
    if (call.rfind("12:", 0) == 0) call.erase(0, 3);
    if (call.rfind("149|", 0) != 0) continue;
    std::string fields[8];
    std::size_t at = 0;
    for (int f = 0; f < 8 && at != std::string::npos; ++f) {
      const std::size_t next = call.find('|', at);
      fields[f] = call.substr(at, next == std::string::npos ? std::string::npos : next - at);
      at = next == std::string::npos ? next : next + 1;
    }
    if (fields[5].rfind("S:", 0) != 0 || fields[7].rfind("S:", 0) != 0) return 1;
    std::printf("%s\t%s\n", fields[5].c_str() + 2, fields[7].c_str() + 2);
  }
  return 0;
}
