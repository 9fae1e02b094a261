// The names under which the Calc extension's component is known: the
// service Calc creates and finds in its add-in configuration, and the
// implementation that provides it.
#pragma once

inline constexpr char kCalcServiceName[] = "org.belvane.calc.Functions";
inline constexpr char kCalcImplementationName[] = "org.belvane.calc.FunctionsImpl";
