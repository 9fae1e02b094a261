// The corpus of worksheet-function calls and the typed callers behind it.
#include "corpus.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// ---- Arguments as the host passes them ----

// The storage of one call's arrays. Each FpArray is made in raw heap memory:
// the 4-byte header, padding to 8 bytes, then the numbers.
class ArrayStorage {
 public:
  // Builds one block for each corpus array, in corpus order, so a block's position in blocks_
  // equals the index that a CorpusCall carries.
  explicit ArrayStorage(const Corpus &corpus) {
    for (const CorpusArray &a : corpus.arrays) {
      // An empty array still gets one zeroed cell, so the address 8 bytes into the block can be
      // read as a double. A 3 x 6 array takes 8 + 8 * 18 = 152 bytes.
      const std::size_t bytes = 8 + 8 * (a.values.empty() ? 1 : a.values.size());
      unsigned char *block = static_cast<unsigned char *>(std::calloc(1, bytes));
      if (block != nullptr) {
        std::memcpy(block, &a.rows, 2);
        std::memcpy(block + 2, &a.columns, 2);
        if (!a.values.empty()) std::memcpy(block + 8, a.values.data(), 8 * a.values.size());
      }
      // Pushed even when the allocation failed: the null keeps later arrays at their own indices,
      // and a call naming this one gets a null pointer.
      blocks_.push_back(block);
    }
  }
  ~ArrayStorage() {
    for (unsigned char *block : blocks_) std::free(block);
  }
  // The blocks are owned through raw pointers, so a copy would free them a second time.
  ArrayStorage(const ArrayStorage &) = delete;
  ArrayStorage &operator=(const ArrayStorage &) = delete;

  FpArray *Array(double index) const { return reinterpret_cast<FpArray *>(Block(index)); }
  // Skips the header, so the same corpus array can be passed either as a whole record through
  // Array or as bare numbers through this method.
  double *Number(double index) const {
    unsigned char *block = Block(index);
    return block ? reinterpret_cast<double *>(block + 8) : nullptr;
  }

 private:
  // Indices arrive as doubles because a call's arguments share one vector. The cast drops any
  // fraction, and an index below 0 or past the last block gives null; -1 is the corpus's way to
  // ask for that.
  unsigned char *Block(double index) const {
    const long i = static_cast<long>(index);
    if (i < 0 || i >= static_cast<long>(blocks_.size())) return nullptr;
    return blocks_[static_cast<std::size_t>(i)];
  }
  std::vector<unsigned char *> blocks_;
};

// Maps a C parameter type to its signature letter and to the conversion from a corpus number. The
// primary template has no definition, so a function with a parameter type not listed below fails
// to compile instead of being called wrongly.
template <class T>
struct Argument;
template <>
struct Argument<double> {
  static char Letter() { return 'B'; }
  static double From(double v, const ArrayStorage &) { return v; }
};
template <>
struct Argument<int16_t> {
  static char Letter() { return 'I'; }
  // The fraction is dropped. The value must then lie in -32768..32767, because converting a double
  // outside that range is undefined.
  static int16_t From(double v, const ArrayStorage &) { return static_cast<int16_t>(v); }
};
template <>
struct Argument<FpArray *> {
  static char Letter() { return 'K'; }
  static FpArray *From(double v, const ArrayStorage &s) { return s.Array(v); }
};
template <>
struct Argument<double *> {
  static char Letter() { return 'E'; }
  static double *From(double v, const ArrayStorage &s) { return s.Number(v); }
};

// The counterpart of Argument for return types; here too an unlisted type stops the build.
template <class R>
struct Result;
template <>
struct Result<double> {
  static char Letter() { return 'B'; }
  static CorpusResult From(double v) {
    CorpusResult r;
    r.values.push_back(v);
    return r;
  }
};
template <>
struct Result<int32_t> {
  static char Letter() { return 'J'; }
  // A double holds every 32-bit integer exactly, so going through the double form loses nothing.
  static CorpusResult From(int32_t v) { return Result<double>::From(v); }
};
template <>
struct Result<FpArray *> {
  static char Letter() { return 'K'; }
  static CorpusResult From(const FpArray *a) {
    CorpusResult r;
    r.is_array = true;
    // A null return stays marked as an array, with 0 rows, 0 columns and no values, so it formats
    // as "A 0 0" and cannot be confused with a number.
    if (a == nullptr) return r;
    r.rows = a->rows;
    r.columns = a->columns;
    // Widened before multiplying: two 16-bit counts would otherwise be multiplied as int, and
    // 65535 * 65535 does not fit in 32 bits.
    const std::size_t cells = std::size_t{a->rows} * a->columns;
    const double *values = a->array;
    r.values.assign(values, values + cells);
    return r;
  }
};

// Takes a function pointer type apart into its result and parameter types, from which both the
// signature text and the typed call are generated. Neither can then drift from the C declaration.
template <class F>
struct Caller;
template <class R, class... A>
struct Caller<R(BELVANE_CALL *)(A...)> {
  using Function = R(BELVANE_CALL *)(A...);

  // A function returning double and taking a double, an int16_t and an FpArray pointer gives
  // "BBIK". With no parameters only the result letter remains.
  static std::string Signature() {
    return std::string(1, Result<R>::Letter()) + std::string{Argument<A>::Letter()...};
  }

  static CorpusResult Invoke(UntypedFunction untyped, const CorpusCall &call,
                             const Corpus &corpus) {
    // A missing function or a wrong argument count gives a result that is not an array and has no
    // values. A real numeric result holds exactly one value, so the two can be told apart.
    if (untyped == nullptr || call.arguments.size() != sizeof...(A)) return CorpusResult{};
    const Function typed = reinterpret_cast<Function>(untyped);
    // Must outlive the call and the copying of its result. InvokeWith does both before returning,
    // so even a result pointing into an argument array is copied before the blocks are freed.
    const ArrayStorage storage(corpus);
    return InvokeWith(typed, call, storage, std::index_sequence_for<A...>{});
  }

  // The index sequence pairs the parameter type at each position with the argument at the same
  // position. It relies on the count check in Invoke, since the vector access itself is unchecked.
  template <std::size_t... I>
  static CorpusResult InvokeWith(Function typed, const CorpusCall &call,
                                 const ArrayStorage &storage, std::index_sequence<I...>) {
    return Result<R>::From(typed(Argument<A>::From(call.arguments[I], storage)...));
  }
};

// Builds one table entry. The function is named only as text and inside decltype, so the entry
// needs its declaration but not its address; Invoke receives the address at run time.
#define CORPUS_FUNCTION(name) \
  { #name, &Caller<decltype(&name)>::Signature, &Caller<decltype(&name)>::Invoke }

// ---- The calls ----

// Serial number of a date in the spreadsheet's 1900 system (valid from
// March 1900): days since 30 December 1899.
double Serial(int year, int month, int day) {
  // Years are counted from March, which puts the leap day at the end. January and February
  // therefore belong to the year before.
  const int y = month <= 2 ? year - 1 : year;
  const int era = y / 400;
  const int yoe = y - era * 400;
  // March becomes 0 and February 11.
  const int mp = (month + 9) % 12;
  // (153 * mp + 2) / 5 is the number of days before the month in a year starting in March: 0 for
  // March, 31 for April, 61 for May.
  const int doy = (153 * mp + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 moves day zero from 1 March of year 0 to 1 January
  // 1970, whose serial number is 25569. For 15 March 2024, era is 5, yoe 24, doy 14 and doe 8780,
  // giving 19797 days and the serial 45366.
  const long days_from_1970 = static_cast<long>(era) * 146097 + doe - 719468;
  return static_cast<double>(days_from_1970 + 25569);
}

// The eighteen bond arguments VALUE_DATE .. FRN_MARGIN.
struct Bond {
  const char *what;
  // Read by position further down: slot 0 is the value date, slot 3 the maturity date, and slots 0
  // to 5 are the ones the plain form takes.
  double args[18];
};

// Shared by AddBondCalls and AddTrueYieldAndForwardCalls, so one more entry adds 489 calls in the
// first and 46 in the second. The first entry also supplies the numbers for the undersized arrays.
std::vector<Bond> Bonds() {
  const double vd = Serial(2024, 3, 15);
  return {
      {"plain semi-annual 30E/360",
       {vd, 2, 5.25, Serial(2031, 6, 15), 100, 0, 4, 360, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"annual actual/actual",
       {Serial(2023, 11, 7), 1, 3.5, Serial(2029, 2, 28), 100, 4, 4, 365, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0}},
      {"quarterly actual/365 month end",
       {Serial(2024, 1, 31), 4, 6, Serial(2026, 10, 31), 100, 3, 4, 360, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0}},
      {"callable",
       {Serial(2000, 3, 15), 2, 6, Serial(2005, 6, 15), 100, 0, 4, 360, Serial(2003, 6, 15), 101,
        0, 0, 0, 0, 0, 0, 0, 0}},
      {"zero coupon",
       {Serial(2024, 5, 1), 0, 0, Serial(2027, 5, 1), 100, 3, 4, 360, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0}},
      {"accrued at the trade date",
       {Serial(2000, 3, 15), 2, 6, Serial(2005, 6, 15), 100, 5, 4, 360, 0, 0, 0, 0, 0, 0,
        Serial(2000, 3, 10), 0, 0, 0}},
      {"floating-rate note",
       {vd, 4, 0, Serial(2029, 9, 20), 100, 2, 0, 360, 0, 0, 0, 0, 0, 0, 0, 4.5, 5, 0.25}},
      {"monthly 30E/360 with extra day",
       {vd, 12, 4.8, Serial(2027, 8, 28), 100, 6, 4, 365, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"last coupon period",
       {Serial(2024, 4, 1), 2, 4, Serial(2024, 6, 15), 100, 0, 4, 360, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0}},
      {"long first coupon",
       {Serial(2023, 3, 1), 2, 4.5, Serial(2030, 6, 15), 100, 0, 4, 360, 0, 0,
        Serial(2023, 1, 10), 1, 0, 0, 0, 0, 0, 0}},
      {"ex-dividend",
       {Serial(2024, 6, 10), 2, 5, Serial(2030, 6, 15), 100, 0, 4, 360, 0, 0, 0, 3, 0, 0, 0, 0, 0,
        0}},
      {"five coupons a year (refused)",
       {vd, 5, 5, Serial(2030, 6, 15), 100, 0, 4, 360, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"maturity before value date (refused)",
       {vd, 2, 5, Serial(2020, 6, 15), 100, 0, 4, 360, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"money-market basis 400 (refused)",
       {vd, 2, 5, Serial(2030, 6, 15), 100, 0, 4, 400, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // Every instrument type, and each at a money-market basis of 365 or
      // 366 days as well as 360, so that the money-market yields and the
      // notes' margins are evaluated on every year.
      {"floating-rate note, money-market basis 365",
       {vd, 4, 0, Serial(2029, 9, 20), 100, 3, 0, 365, 0, 0, 0, 0, 0, 0, 0, 4.5, 5, 0.25}},
      {"semi-annual floating-rate note, money-market basis 366",
       {vd, 2, 0, Serial(2028, 12, 1), 100, 4, 0, 366, 0, 0, 0, 0, 0, 0, 0, 3.75, 4.1, 0.4}},
      {"instalment bond, money-market basis 365",
       {vd, 2, 5, Serial(2030, 6, 15), 100, 0, 1, 365, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"monthly annuity, money-market basis 366",
       {vd, 12, 6, Serial(2034, 3, 15), 100, 4, 2, 366, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"money-market coupon, quarterly actual/360",
       {vd, 4, 3.8, Serial(2026, 9, 15), 100, 2, 3, 360, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"money-market coupon, annual, money-market basis 365",
       {vd, 1, 4.2, Serial(2027, 3, 20), 100, 3, 3, 365, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"callable instalment bond, money-market basis 365",
       {vd, 2, 5, Serial(2030, 6, 15), 100, 4, 5, 365, Serial(2027, 6, 15), 101, 0, 0, 0, 0, 0, 0,
        0, 0}},
      {"callable between coupon dates, money-market basis 366",
       {vd, 2, 6, Serial(2031, 6, 15), 100, 4, 4, 366, Serial(2028, 8, 1), 100.5, 0, 0, 0, 0, 0, 0,
        0, 0}},
      {"last coupon period, money-market basis 365",
       {Serial(2024, 4, 1), 2, 4, Serial(2024, 6, 15), 100, 3, 4, 365, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0}},
  };
}

// A plausible driving value for each driving type 0..8, and one out of range.
const double kDrivingValues[] = {5.1, 5.0, 4.9, 5.2, 5.3, 5.05, 4.7, 98.75, 100.5};

// Puts the arguments in declaration order: head, the eighteen bond values, then end. The total
// must equal the function's parameter count or Invoke refuses the call; KVB_FORWARD_PRICE, for
// example, gets 4 + 18 + 1 = 23.
std::vector<double> Join(std::initializer_list<double> head, const double (&tail)[18],
                         std::initializer_list<double> end = {}) {
  std::vector<double> out(head);
  out.insert(out.end(), tail, tail + 18);
  out.insert(out.end(), end);
  return out;
}

// Returns the index by which calls refer to the new array. The caller must supply rows * columns
// values, because ArrayStorage copies the values it finds and takes the header from the two counts
// without comparing them.
int AddArray(Corpus &c, uint16_t rows, uint16_t columns, std::vector<double> values) {
  c.arrays.push_back(CorpusArray{rows, columns, std::move(values)});
  return static_cast<int>(c.arrays.size()) - 1;
}

void AddBondCalls(Corpus &c) {
  const std::vector<Bond> bonds = Bonds();
  for (const Bond &b : bonds) {
    const double *a = b.args;
    // The same eighteen numbers are stored in two shapes, so the array form is called with both a
    // single row and a 3 x 6 block.
    const int as_row = AddArray(c, 1, 18, std::vector<double>(a, a + 18));
    const int as_block = AddArray(c, 3, 6, std::vector<double>(a, a + 18));
    for (int drive = 0; drive <= 8; ++drive) {
      const double dv = kDrivingValues[drive];
      // Every return type, and the two just outside, through the full form.
      for (int ret = -1; ret <= 32; ++ret)
        c.calls.push_back({"KVB_YC_OMNIVAR2", Join({double(ret), double(drive), dv}, b.args)});
      // The plain form ignores everything after the accrual type.
      for (int ret : {0, 1, 7, 8, 9, 18, 19, 25, 26, 27, 28, 30, 31})
        c.calls.push_back({"KVB_YC_STRAIGHT",
                           {double(ret), double(drive), dv, a[0], a[1], a[2], a[3], a[4], a[5]}});
      // The shape alternates with the driving type: odd types pass the row, even ones the block.
      for (int ret : {0, 7, 14, 27})
        c.calls.push_back(
            {"KVB_YC_OMNIVAR", {double(ret), double(drive), dv, double(drive % 2 ? as_row : as_block)}});
      // The range forms take no return type, so one call for each driving type is enough.
      c.calls.push_back({"KVB_YC_OMN2_RANGE", Join({double(drive), dv}, b.args)});
      c.calls.push_back(
          {"KVB_YC_STR_RANGE", {double(drive), dv, a[0], a[1], a[2], a[3], a[4], a[5]}});
      c.calls.push_back({"KVB_YC_OMNV_RANGE", {double(drive), dv, double(as_row)}});
    }
    // Driving types outside 0..8 and a driving value below -99.9.
    for (double drive : {9.0, -1.0})
      c.calls.push_back({"KVB_YC_OMNIVAR2", Join({27, drive, 5}, b.args)});
    c.calls.push_back({"KVB_YC_OMNIVAR2", Join({27, 0, -150}, b.args)});
  }
  // Arrays too small to describe a bond, and none at all.
  const double *a = bonds[0].args;
  // One value short of eighteen as a row, and one column short as a block.
  const int short_row = AddArray(c, 1, 17, std::vector<double>(a, a + 17));
  const int short_block = AddArray(c, 3, 5, std::vector<double>(a, a + 15));
  for (int array : {short_row, short_block, -1}) {
    c.calls.push_back({"KVB_YC_OMNIVAR", {7, 0, 5, double(array)}});
    c.calls.push_back({"KVB_YC_OMNIVAR", {27, 0, 5, double(array)}});
    c.calls.push_back({"KVB_YC_OMNV_RANGE", {0, 5, double(array)}});
  }
}

void AddCashFlowCalls(Corpus &c) {
  const double vd = Serial(2024, 1, 1);
  // Dated form: n x 2 (date, amount) with a 1 x 1 value date.
  const int bullet = AddArray(c, 1, 2, {Serial(2025, 1, 1), 105});
  // Values run row by row, so each date is followed by its amount.
  const int bond = AddArray(c, 4, 2,
                            {Serial(2024, 7, 1), 2.5, Serial(2025, 1, 1), 2.5, Serial(2025, 7, 1),
                             2.5, Serial(2026, 1, 1), 102.5});
  // The last two rows carry dates after the final payment but zero amounts.
  const int trailing = AddArray(c, 4, 2,
                                {Serial(2024, 9, 30), 4, Serial(2025, 9, 30), 104,
                                 Serial(2026, 9, 30), 0, Serial(2027, 9, 30), 0});
  // Only one column, so there is no amount beside each date.
  const int one_column = AddArray(c, 3, 1, {Serial(2024, 7, 1), Serial(2025, 7, 1), 5});
  const int value_date = AddArray(c, 1, 1, {vd});
  // Holds -45292, the value date with its sign reversed.
  const int vertical = AddArray(c, 1, 1, {-vd});
  // Two-range form: times in years against amounts.
  const int times = AddArray(c, 3, 1, {0.5, 1.5, 2.5});
  // A row set against the column of times: the count is the same, the orientation differs.
  const int amounts = AddArray(c, 1, 3, {3, 3, 103});
  // One amount more than there are times.
  const int four_amounts = AddArray(c, 1, 4, {3, 3, 3, 103});
  const int zeros = AddArray(c, 1, 3, {0, 0, 0});

  // Two array indices passed as the last two arguments. In the two-range form the second one names
  // the amounts instead of a value date.
  struct Flows {
    int flows;
    int value_date;
  };
  const Flows forms[] = {{bullet, value_date}, {bond, value_date},   {bond, vertical},
                         {trailing, value_date}, {times, amounts},   {times, four_amounts},
                         {times, zeros},         {one_column, value_date}, {-1, value_date},
                         {bond, -1}};
  // Pairs of driving type and driving value; the last one lies below -99.9.
  const double drives[][2] = {{0, 5}, {1, 5}, {2, 5}, {7, 100}, {8, 100}, {8, -20},
                              {3, 5}, {0, -120}};
  // Every pair of arrays meets every driving pair: 10 * 8 = 80 calls.
  for (const Flows &f : forms)
    for (const auto &d : drives)
      c.calls.push_back({"KVB_YC_CF_RANGE", {d[0], d[1], double(f.flows), double(f.value_date)}});
  // The single-value form takes the value date as a number.
  for (int ret = -1; ret <= 31; ++ret) {
    c.calls.push_back({"KVB_YC_CF", {double(ret), 7, 99, double(bond), vd}});
    c.calls.push_back({"KVB_YC_CF", {double(ret), 1, 4.5, double(trailing), vd}});
  }
  // Passes the single column of times where this form otherwise gets date and amount pairs, with 5
  // as the value date.
  c.calls.push_back({"KVB_YC_CF", {0, 7, 100, double(times), 5}});
  c.calls.push_back({"KVB_YC_CF", {27, 7, 100, double(times), 5}});
  c.calls.push_back({"KVB_YC_CF", {27, 7, 100, -1, vd}});
}

void AddTrueYieldAndForwardCalls(Corpus &c) {
  const std::vector<Bond> bonds = Bonds();
  // An array whose only cell is -1. This is not the same as the index -1, which passes no array at
  // all; the loop below uses both.
  const int no_rolling = AddArray(c, 1, 1, {-1});
  // A 2 x 2 block, so the dates are not in a single row or column, and one of them has a time of
  // day added. 16 December 2024 and 16 June 2025 are Mondays that follow a 15th falling on a
  // Sunday.
  const int holidays = AddArray(c, 2, 2,
                                {Serial(2024, 6, 14), Serial(2024, 12, 16) + 0.5,
                                 Serial(2025, 6, 16), Serial(2028, 6, 15)});
  for (const Bond &b : bonds) {
    for (int hols : {-1, no_rolling, holidays}) {
      for (int drive : {0, 7, 8})
        c.calls.push_back(
            {"KVB_TRUE_YIELD", Join({double(drive), kDrivingValues[drive]}, b.args, {double(hols)})});
      const double vd = b.args[0];
      // Runs from the value date itself to 800 days later, plus the day before it. The bonds
      // differ in length, so the same offset can fall before or after maturity: the bond valued on
      // 1 April 2024 matures 75 days later, and 200 days is already past its end.
      for (double forward : {vd, vd + 30, vd + 200, vd + 371, vd + 800, vd - 1})
        for (double repo : {0.0, 3.5})
          c.calls.push_back({"KVB_FORWARD_PRICE",
                             Join({forward, repo, 7, 99.5}, b.args, {double(hols)})});
    }
    // A forward date on the maturity date.
    c.calls.push_back({"KVB_FORWARD_PRICE", Join({b.args[3], 2, 7, 99.5}, b.args, {-1})});
  }
}

// True yields and forward prices of the bonds whose payments are more than a
// coupon and a bullet: instalments, annuities, calls between coupon dates
// and in the current period, a final payment on END_DATE, and a callable
// instalment bond called between coupon dates, which fails.
void AddPaymentScheduleCalls(Corpus &c) {
  const double vd = Serial(2024, 3, 15);
  const double mat = Serial(2030, 6, 15);
  // The same eighteen slots as Bond::args, without a label.
  const double bonds[][18] = {
      {vd, 2, 5, mat, 100, 0, 1, 360, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {vd, 2, 5, mat, 100, 4, 5, 360, Serial(2027, 6, 15), 101, 0, 0, 0, 0, 0, 0, 0, 0},
      {vd, 2, 6, mat, 100, 0, 2, 360, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {vd, 2, 5, mat, 100, 0, 4, 360, Serial(2027, 9, 1), 101, 0, 0, 0, 0, 0, 0, 0, 0},
      {vd, 2, 5, mat, 100, 7, 4, 360, Serial(2024, 5, 1), 100.5, 0, 0, 0, 0, 0, 0, 0, 0},
      {Serial(2030, 4, 2), 2, 5, mat, 100, 0, 4, 360, 0, 0, 0, 0, 0, Serial(2030, 6, 18), 0, 0, 0, 0},
      {vd, 2, 5, Serial(2030, 8, 30), 100, 1, 4, 360, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {vd, 2, 5, mat, 100, 0, 5, 360, Serial(2027, 9, 1), 101, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  const int no_rolling = AddArray(c, 1, 1, {-1});
  // 1 September 2027 is the call date of two of the bonds, and 17 June 2030 is the Monday after
  // the maturity date, 15 June 2030, a Saturday.
  const int holidays = AddArray(c, 1, 3, {Serial(2024, 6, 14), Serial(2027, 9, 1), Serial(2030, 6, 17)});
  for (const auto &b : bonds) {
    for (int hols : {no_rolling, holidays}) {
      c.calls.push_back({"KVB_TRUE_YIELD", Join({0, 5}, b, {double(hols)})});
      // For the bond valued on 2 April 2030, 200 days later is 19 October 2030, after its
      // maturity, so the corpus also holds a forward date past the end here.
      c.calls.push_back({"KVB_FORWARD_PRICE", Join({b[0] + 200, 3.5, 0, 5}, b, {double(hols)})});
    }
  }
}

void AddSmallFunctionCalls(Corpus &c) {
  const double march = Serial(1999, 3, 1);
  const double jan = Serial(2023, 1, 16);
  // Day counts sit around the half-year. From 1 March 1999, 184 days lead exactly to 1 September
  // and 183 to the day before; from 16 January 2023, 182 and 183 lie on either side of half of
  // 365.
  const double rows[][3] = {
      {5, march, march + 90},  {5, march, march + 183}, {5, march, march + 184},
      {4, jan, jan + 182},     {4, jan, jan + 183},     {4, jan, jan + 364},
      {99.9, jan, jan + 30},   {100, jan, jan + 30},    {5, jan, jan - 10},
      {5, 1, jan},             {5, jan, 1},             {80, jan, jan + 360},
      {3.25, Serial(2024, 2, 29), Serial(2024, 11, 29)},
  };
  for (const auto &r : rows) c.calls.push_back({"KVB_EQ_BOND_YIELD", {r[0], r[1], r[2]}});
  c.calls.push_back({"KVB_GETVERSION", {}});
  // -0.0 and 4e10 show whether a value passes through unchanged: the sign of zero survives in the
  // bit pattern that Hex writes, and 4e10 does not fit in 32 bits.
  const int cells = AddArray(c, 2, 3, {1.5, -2.25, 3, 4e10, -0.0, 6.125});
  c.calls.push_back({"KVB_OMNVDPTOD", {double(cells)}});
  c.calls.push_back({"KVB_OMNVDPTOD", {-1}});
  // The array has six cells, so 6 and 7 straddle its end and -1 and 0 its start; 32767 is the
  // largest 16-bit index.
  for (int index : {-1, 0, 1, 4, 6, 7, 32767})
    c.calls.push_back({"KVB_OMNVAPTOD", {double(cells), double(index)}});
  c.calls.push_back({"KVB_OMNVAPTOD", {-1, 1}});
}

// Writes the bit pattern, so equal text means identical bits, including the sign of zero and the
// payload of a NaN. 1.0 becomes 3ff0000000000000.
std::string Hex(double v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  char buffer[20];
  // Written as two 32-bit halves because unsigned long has only 32 bits on Windows. The zero
  // padding keeps the length at 16 digits, which FromHex requires.
  std::snprintf(buffer, sizeof buffer, "%08lx%08lx", static_cast<unsigned long>(bits >> 32),
                static_cast<unsigned long>(bits & 0xffffffffu));
  return buffer;
}

// Accepts exactly what Hex writes: 16 digits, lower case only. On failure v is left untouched.
bool FromHex(const char *text, double &v) {
  uint64_t bits = 0;
  // Text shorter than 16 characters ends the loop at its terminating null, which is not a digit,
  // so nothing beyond it is read.
  for (int i = 0; i < 16; ++i) {
    const char ch = text[i];
    int digit = 0;
    if (ch >= '0' && ch <= '9') digit = ch - '0';
    else if (ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
    else return false;
    bits = bits << 4 | static_cast<uint64_t>(digit);
  }
  if (text[16] != '\0') return false;
  std::memcpy(&v, &bits, sizeof v);
  return true;
}

}  // namespace

// Entries follow the order of BELVANE_CORPUS_FUNCTIONS. The extern declaration in the header gives
// this const array external linkage, which it would not have by default.
const CorpusFunction kCorpusFunctions[] = {
#define BELVANE_CORPUS_ENTRY(name) CORPUS_FUNCTION(name),
    BELVANE_CORPUS_FUNCTIONS(BELVANE_CORPUS_ENTRY)
#undef BELVANE_CORPUS_ENTRY
};
// Computed here because the header declares the array without a size, so other sources cannot
// apply sizeof to it.
const int kCorpusFunctionCount = sizeof kCorpusFunctions / sizeof kCorpusFunctions[0];

// Matches the exact, case-sensitive name and returns a pointer into the static table, which the
// caller must not free.
const CorpusFunction *FindCorpusFunction(const std::string &name) {
  for (const CorpusFunction &f : kCorpusFunctions)
    if (name == f.name) return &f;
  return nullptr;
}

// Calls and arrays are identified by position, so this order is part of the corpus: a call
// inserted early shifts the positions of all that follow.
Corpus BuildCorpus() {
  Corpus c;
  AddBondCalls(c);
  AddCashFlowCalls(c);
  AddTrueYieldAndForwardCalls(c);
  AddSmallFunctionCalls(c);
  AddPaymentScheduleCalls(c);
  return c;
}

// Fields are separated by single spaces, so the function name must not contain one. Index 7 with
// the number 1.0 gives "7 KVB_EQ_BOND_YIELD S 3ff0000000000000".
std::string FormatResult(int index, const std::string &function, const CorpusResult &result) {
  char head[64];
  if (result.is_array)
    std::snprintf(head, sizeof head, " A %u %u", unsigned{result.rows}, unsigned{result.columns});
  else
    std::snprintf(head, sizeof head, " S");
  std::string line = std::to_string(index);
  line.append(" ").append(function).append(head);
  for (double v : result.values) line.append(" ").append(Hex(v));
  return line;
}

// Splits the line at spaces, then reads the fields by position. The outputs are filled as parsing
// proceeds, so after a false return they may hold part of the line and must not be used.
bool ParseResult(const std::string &line, int &index, std::string &function,
                 CorpusResult &result) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    // Two spaces in a row produce an empty field, which FromHex rejects where a number is
    // expected. A single space at the very end adds no field.
    const std::size_t end = line.find(' ', at);
    fields.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  if (fields.size() < 3) return false;
  index = std::atoi(fields[0].c_str());
  function = fields[1];
  // Clears whatever a reused result still held, since values are appended below.
  result = CorpusResult{};
  // Numbers start at field 3 after "S", but at field 5 after "A", where the two counts come first.
  std::size_t first = 3;
  if (fields[2] == "A") {
    if (fields.size() < 5) return false;
    result.is_array = true;
    result.rows = static_cast<uint16_t>(std::atoi(fields[3].c_str()));
    result.columns = static_cast<uint16_t>(std::atoi(fields[4].c_str()));
    first = 5;
  } else if (fields[2] != "S") {
    return false;
  }
  for (std::size_t i = first; i < fields.size(); ++i) {
    double v = 0;
    // A carriage return left behind the last number makes it 17 characters long and fails here, so
    // line endings must be removed before the call.
    if (!FromHex(fields[i].c_str(), v)) return false;
    result.values.push_back(v);
  }
  return true;
}
