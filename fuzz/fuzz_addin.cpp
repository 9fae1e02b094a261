// Fuzz target: the add-in's lifecycle against the stand-in host, in any order:
// open, close, registration on demand with arbitrary names, the add-in
// manager asked for arbitrary actions, add and remove.
#include <cctype>
#include <cstring>

#include "fuzz_input.h"
#include "host/addin.h"
#include "host/registration.h"
#include "../tests/host/standin/standin_host.h"

namespace {

// Lets the input's bytes choose up to 24 calls to the add-in's entry points and aborts on the
// first broken promise. Calls that take an argument get a record built by TakeValue, and for
// registration NameMatches works out separately whether the name should be accepted. CheckMenus
// runs after each step, so a duplicate menu or an unreleased host value is caught at the step that
// caused it.
constexpr const char *kTitle = "ZELK - Omnivar Yield Add-in (ver 8)";
constexpr const char *kVersionCommand = "ZELK BELVANE version 8 attached";

// A value record of any kind the host might pass; string and array values
// point at storage that lives as long as `buffer`.
struct FuzzValue {
  XLOPER record;
  // One length byte, up to 255 characters and a final byte left zero. `record` may point here or
  // at `cell`, so a filled FuzzValue must not be copied and then outlived by its copy.
  char text[257];
  XLOPER cell;
};

void TakeValue(FuzzInput &in, FuzzValue &v) {
  std::memset(&v, 0, sizeof v);
  const uint8_t kind = TakeByte(in);
  switch (kind % 8) {
    case 0:
    case 1: {  // a counted string of any bytes, often a registered name
      const uint8_t pick = TakeByte(in);
      // 200 of the 256 possible picks start from a registered name, which random bytes would
      // hardly ever spell.
      if (pick < 200) {
        const char *name = RegistrationText(pick % kRegistrationRows, RC_PROCEDURE);
        size_t n = std::strlen(name);
        // An odd pick drops pick % 3 characters: 5 cuts two, 7 cuts one and 3 cuts none.
        if (pick & 1) n -= pick % 3;  // sometimes a prefix
        for (size_t i = 0; i < n; ++i) {
          const char c = name[i];
          // Lowers letters at random, because names have to be recognised whatever their case.
          v.text[1 + i] = (TakeByte(in) & 1) ? static_cast<char>(std::tolower(c)) : c;
        }
        v.text[0] = static_cast<char>(n);
      } else {
        const uint8_t n = TakeByte(in);
        v.text[0] = static_cast<char>(n);
        for (int i = 0; i < n; ++i) v.text[1 + i] = static_cast<char>(TakeByte(in));
      }
      v.record.value.text = v.text;
      v.record.kind = xltypeStr;
      break;
    }
    case 2:
      v.record.value.number = TakeDouble(in);
      v.record.kind = xltypeNum;
      break;
    case 3:
      v.record.value.integer = TakeInt16(in);
      v.record.kind = xltypeInt;
      break;
    case 4:
      v.record.value.error = TakeInt16(in);
      v.record.kind = xltypeErr;
      break;
    case 5:  // an array of one number
      v.cell.value.number = TakeDouble(in);
      v.cell.kind = xltypeNum;
      v.record.value.array.records = &v.cell;
      v.record.value.array.rows = 1;
      v.record.value.array.columns = 1;
      v.record.kind = xltypeMulti;
      break;
    default: {  // a kind this add-in never reads, its value bits arbitrary
      uint16_t k = static_cast<uint16_t>(TakeInt16(in));
      // Clears the string and array bits, so that the random value bits below are not marked as a
      // pointer to text or cells.
      k &= static_cast<uint16_t>(~(xltypeStr | xltypeMulti));
      v.record.kind = k;
      TakeBytes(in, &v.record.value.number, sizeof(double));
      break;
    }
  }
}

bool NameMatches(const FuzzValue &v) {
  if (v.record.kind != xltypeStr) return false;
  // The length is read as unsigned: where char is signed, a count of 200 would otherwise come out
  // as -56 and turn into a huge size.
  const size_t n = static_cast<uint8_t>(v.text[0]);
  for (int row = 0; row < kRegistrationRows; ++row) {
    const char *name = RegistrationText(row, RC_PROCEDURE);
    // Equal lengths are required first, so a mere prefix of a registered name does not match and
    // the loop below stays inside both texts.
    if (std::strlen(name) != n) continue;
    bool same = true;
    for (size_t i = 0; i < n && same; ++i)
      same = std::tolower(static_cast<unsigned char>(name[i])) ==
             std::tolower(static_cast<unsigned char>(v.text[1 + i]));
    if (same) return true;
  }
  return false;
}

// Zero passes as well as one, since the steps come in any order and the menu need not be there
// yet.
void CheckMenus() {
  for (int bar : {1, 3}) {
    if (StandinMenuCount(bar, "ZELK") > 1) FuzzFail("a second menu on bar", bar);
    if (StandinCommandCount(bar, "ZELK", kVersionCommand) > 1)
      FuzzFail("a second version command on bar", bar);
  }
  if (StandinOutstanding() != 0) FuzzFail("host values left unreleased", StandinOutstanding());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in = MakeFuzzInput(data, size);
  StandinReset();
  // Stops when the bytes run out; past the end each step would read 0 and only repeat xlAutoOpen.
  for (int step = 0; step < 24 && in.pos < in.size; ++step) {
    FuzzValue v;
    switch (TakeByte(in) % 7) {
      case 0:
        if (xlAutoOpen() != 1) FuzzFail("xlAutoOpen", 0);
        break;
      case 1:
        if (xlAutoClose() != 1) FuzzFail("xlAutoClose", 0);
        break;
      case 2: {
        TakeValue(in, v);
        const XLOPER *answer = xlAutoRegister(&v.record);
        if (answer == nullptr) FuzzFail("xlAutoRegister gave no record", 0);
        // A record that is not a string never matches, so it must be answered with xlerrValue just
        // like an unknown name.
        const bool matched = NameMatches(v);
        if (matched && answer->kind != xltypeNum) FuzzFail("registered name refused", answer->kind);
        if (!matched && !(answer->kind == xltypeErr && answer->value.error == xlerrValue))
          FuzzFail("unknown name registered", answer->kind);
        break;
      }
      case 3:
        if (xlAutoAdd() != 1) FuzzFail("xlAutoAdd", 0);
        break;
      case 4:
        if (xlAutoRemove() != 1) FuzzFail("xlAutoRemove", 0);
        break;
      case 5: {
        TakeValue(in, v);
        const XLOPER *answer = xlAddInManagerInfo(&v.record);
        if (answer == nullptr) FuzzFail("xlAddInManagerInfo gave no record", 0);
        if (answer->kind == xltypeStr) {
          const char *title = kTitle;
          const size_t n = static_cast<uint8_t>(answer->value.text[0]);
          // Comparing lengths first keeps memcmp within `title`, as the counted text need not end
          // in a zero.
          if (n != std::strlen(title) || std::memcmp(answer->value.text + 1, title, n) != 0)
            FuzzFail("title", static_cast<double>(n));
        } else if (!(answer->kind == xltypeErr && answer->value.error == xlerrValue)) {
          // Whatever the action asked for, only the exact title or xlerrValue is accepted.
          FuzzFail("add-in manager answer kind", answer->kind);
        }
        break;
      }
      default:
        // Resets the host between steps without calling the add-in, so later calls run with
        // whatever state the add-in still holds.
        StandinReset();
        break;
    }
    CheckMenus();
  }
  return 0;
}
