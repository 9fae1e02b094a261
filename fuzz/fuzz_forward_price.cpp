// Fuzz target: KVB_FORWARD_PRICE with any bond, repo rate and holiday list.
#include "bond_args.h"

// Prices a fuzzed bond forward; the -1 given to the check is not the status type, so a failure
// must return 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in = MakeFuzzInput(data, size);
  const FuzzBond b = TakeBond(in);
  // An odd byte sets the forward date 0 to 255 weeks after the value date: 10 gives 70 days.
  const double forward = (TakeByte(in) & 1) ? b.v[0] + TakeByte(in) * 7 : TakeDouble(in);
  const double repo = TakeDouble(in);
  const int16_t drive = TakeInt16(in) % 12;
  const double value = TakeDouble(in);
  std::vector<double> storage;
  FpArray *hols = TakeFpArray(in, storage);
  CheckSingleValue(KVB_FORWARD_PRICE(forward, repo, drive, value, b.v[0], b.v[1], b.v[2], b.v[3], b.v[4], b.v[5], b.v[6], b.v[7], b.v[8], b.v[9], b.v[10], b.v[11], b.v[12], b.v[13], b.v[14], b.v[15], b.v[16], b.v[17], hols), -1);
  return 0;
}
