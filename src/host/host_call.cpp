// HostCall: forwarding one request to the host's entry point.
#include "host/host_call.h"

#include <cstdarg>

#include "host/platform.h"
#include "host/temp_pool.h"

int HostCallList(int function, XLOPER *result, int count, XLOPER **arguments) {
  // 1. Refuse what the host could only misread: a count it does not accept,
  //    or an argument record that a full pool failed to provide.
  int code = xlretSuccess;
  if (count < 0 || count > kHostMaxArguments || (count > 0 && arguments == nullptr)) {
    code = xlretInvCount;
  } else {
    for (int i = 0; i < count; ++i)
      if (arguments[i] == nullptr) code = xlretInvXloper;
  }
  // 2. Reach the host's entry point; without it the call fails.
  if (code == xlretSuccess) {
    HostEntry entry = PlatformHostEntry();
    code = entry ? entry(function, result, count, arguments) : xlretFailed;
  }
  // 3. The argument records have served their purpose on every path.
  TempReset();
  return code;
}

int HostCall(int function, XLOPER *result, int count, ...) {
  XLOPER *arguments[kHostMaxArguments] = {};
  if (count < 0 || count > kHostMaxArguments) return HostCallList(function, result, count, nullptr);
  va_list list;
  va_start(list, count);
  for (int i = 0; i < count; ++i) arguments[i] = va_arg(list, XLOPER *);
  va_end(list);
  return HostCallList(function, result, count, arguments);
}

int HostCall12List(int function, XLOPER12 *result, int count, XLOPER12 **arguments) {
  if (count < 0 || count > kHostMaxArguments || (count > 0 && arguments == nullptr))
    return xlretInvCount;
  for (int i = 0; i < count; ++i)
    if (arguments[i] == nullptr) return xlretInvXloper;
  HostEntry12 entry = PlatformHostEntry12();
  return entry ? entry(function, count, arguments, result) : xlretFailed;
}
