// Binding registration names to the exported functions, and result names.
#include "invoke.h"

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "status/status.h"

namespace {

// Calls an exported worksheet function by its registered name, with argument types taken from the
// function's own C++ signature. kBindings pairs each name with two functions generated from that
// signature: one gives its type letters, the other unpacks the ArgValues and makes the call.
// BindFunction finds the entry, compares letters and argument count with the registration, and
// hands out the call pointer only when they agree; InvokeFunction binds and calls in one go. The
// remaining functions name the cells of an array result and put status codes into words.
template <class T>
constexpr char Letter() {
  if constexpr (std::is_same_v<T, double>) return 'B';
  else if constexpr (std::is_same_v<T, int16_t>) return 'I';
  else if constexpr (std::is_same_v<T, FpArray *>) return 'K';
  else static_assert(sizeof(T) == 0, "argument kind the host does not pass");
}

// The parameter type alone picks the member, so the caller must have filled the one that the
// argument's letter stands for.
template <class T>
T Get(const ArgValue &arg) {
  if constexpr (std::is_same_v<T, double>) return arg.number;
  else if constexpr (std::is_same_v<T, int16_t>) return arg.integer;
  else return arg.array;
}

template <class F>
struct Prototype;

template <class R, class... A>
struct Prototype<R (*)(A...)> {
  // Built once: InvokeFunction compares it on every call of a batch row.
  static const std::string &Letters() {
    // The result letter comes first, as in a type text: a function double(double, int16_t) gives
    // "BBI".
    static const std::string letters{Letter<R>(), Letter<A>()...};
    return letters;
  }

  template <std::size_t... I>
  static CallOutcome Call(R (*fn)(A...), const std::vector<ArgValue> &args,
                          std::index_sequence<I...>) {
    CallOutcome out;
    out.ok = true;
    if constexpr (std::is_same_v<R, double>) {
      out.number = fn(Get<A>(args[I])...);
    } else {
      out.array = fn(Get<A>(args[I])...);
    }
    return out;
  }

  static CallOutcome Invoke(R (*fn)(A...), const std::vector<ArgValue> &args) {
    return Call(fn, args, std::index_sequence_for<A...>{});
  }
};

struct Binding {
  const char *name;
  const std::string &(*letters)();
  CallOutcome (*invoke)(const std::vector<ArgValue> &);
};

// The lambda captures nothing, which is what lets it convert to the plain function pointer in
// Binding.
#define BELVANE_BIND(fn)                                                    \
  Binding {                                                                 \
    #fn, &Prototype<decltype(&fn)>::Letters,                                \
        [](const std::vector<ArgValue> &args) {                             \
          return Prototype<decltype(&fn)>::Invoke(&fn, args);               \
        }                                                                   \
  }

const std::array kBindings = {
    BELVANE_BIND(KVB_YC_STRAIGHT),   BELVANE_BIND(KVB_YC_OMNIVAR),
    BELVANE_BIND(KVB_YC_OMNIVAR2),   BELVANE_BIND(KVB_YC_STR_RANGE),
    BELVANE_BIND(KVB_YC_OMNV_RANGE), BELVANE_BIND(KVB_YC_OMN2_RANGE),
    BELVANE_BIND(KVB_YC_CF_RANGE),   BELVANE_BIND(KVB_YC_CF),
    BELVANE_BIND(KVB_TRUE_YIELD),    BELVANE_BIND(KVB_FORWARD_PRICE),
    BELVANE_BIND(KVB_EQ_BOND_YIELD),
};

#undef BELVANE_BIND

// The match is exact, letter case included, unlike FindFunction's.
const Binding *FindBinding(std::string_view name) {
  for (const Binding &b : kBindings) {
    if (name == b.name) return &b;
  }
  return nullptr;
}

// A name's position is its cell number: 18, 19 and 26 in IsDateResult are the two coupon dates and
// the redemption date, and kStatusCell, 27, is "status". Moving a name means changing those
// numbers too.
constexpr std::array<const char *, kResultCells> kResultNames = {
    "AIBD yield",
    "semi-annual yield",
    "MMKT yield",
    "simple yield",
    "current yield",
    "MMKT current yield",
    "discount yield",
    "clean price",
    "dirty price",
    "duration",
    "modified duration",
    "dollar duration",
    "modified duration SA",
    "dollar duration SA",
    "convexity",
    "convexity gain",
    "convexity SA",
    "convexity gain SA",
    "previous coupon date",
    "next coupon date",
    "accrued days",
    "days to next coupon",
    "days per annum",
    "actual accrued days",
    "actual days to next coupon",
    "coupons left",
    "redemption date",
    "status",
    "yield elasticity",
    "coupon adjustment",
    "accrued interest",
};

}  // namespace

std::string PrototypeLetters(std::string_view name) {
  const Binding *b = FindBinding(name);
  return b ? b->letters() : std::string();
}

// The checks go from name to letters to count; the first that fails sets `error` and leaves
// `invoke` null.
BoundFunction BindFunction(const FunctionInfo &info, std::size_t arguments) {
  BoundFunction bound;
  const Binding *b = FindBinding(info.name);
  if (!b) {
    bound.error =
        fmt::format("{} is registered but the library exports no such function", info.name);
  } else if (b->letters() != info.type_text) {
    bound.error = fmt::format("{} is registered with type text {} but exported as {}", info.name,
                              info.type_text, b->letters());
  } else if (arguments + 1 != info.type_text.size()) {
    // The type text also counts the result letter, so "BBI" has size 3 and takes 2 arguments.
    bound.error = fmt::format("{} takes {} arguments, not {}", info.name,
                              info.type_text.size() - 1, arguments);
  } else {
    bound.invoke = b->invoke;
  }
  return bound;
}

CallOutcome InvokeFunction(const FunctionInfo &info, const std::vector<ArgValue> &args) {
  const BoundFunction bound = BindFunction(info, args.size());
  if (!bound.invoke) {
    CallOutcome out;
    out.error = bound.error;
    return out;
  }
  return bound.invoke(args);
}

const char *ResultName(int cell) {
  return cell >= 0 && cell < kResultCells ? kResultNames[static_cast<std::size_t>(cell)] : "";
}

bool IsDateResult(int cell) { return cell == 18 || cell == 19 || cell == 26; }

std::string StatusText(int32_t code) {
  if (code == 0) return "OK";
  const char *category = StatusCategoryName(code);
  if (*category == '\0') return fmt::format("{} {}", code, StatusMessage(code));
  return fmt::format("{} {}: {}", code, category, StatusMessage(code));
}
