// One measured case: a named call over a fixed set of inputs, and the two libraries' case lists.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// A case is called with input index 0, 1, ... set_size - 1, 0, ... so that
// one call is one calculation on one input and the time per iteration is the
// time per call, averaged over the set.
//
// Names are "<library>/<case>": a BELVANE case and a QuantLib case with the
// same <case> are the two sides of one comparison. A QuantLib name
// "<case>@<variant>" is a second way of doing the same work and is compared
// with the BELVANE case <case>. A QuantLib case that solves for a yield comes
// once per solver, "<case>#<solver>" (or "<case>@<variant>#<solver>"), and
// is compared through the faster of them. A "floor/<case>" is the minimal
// implementation of bench/floor.h doing the work of "belvane/<case>".
struct BenchCase {
  std::string name;
  std::size_t set_size = 1;
  std::function<double(std::size_t)> call;
};

// Both lists check every input once while they are built (the BELVANE calls
// must succeed, or the case would measure a failure path) and throw
// std::runtime_error naming the case and input when one does not.
std::vector<BenchCase> BelvaneCases();
std::vector<BenchCase> QuantLibCases();
// The floor (bench/floor.h) on the regular bonds; each row is checked
// against the library's, cell by cell, while the list is built.
std::vector<BenchCase> FloorCases();

// Prints, bond by bond, the yield, duration, accrued interest and next
// coupon date that each library finds from the same clean price: the
// evidence that both sides compute the same thing.
void PrintAgreement();
// Prints, bond by bond, how closely the floor's row agrees with the library's.
void PrintFloorAgreement();

}  // namespace bench
