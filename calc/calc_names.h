// The names under which the Calc extension's components are known: the
// service Calc creates and finds in its add-in configuration, and the
// implementation that provides it; the job that connects unresolved calls
// when a document loads, and its implementation.
#pragma once

inline constexpr char kCalcServiceName[] = "org.belvane.calc.Functions";
inline constexpr char kCalcImplementationName[] = "org.belvane.calc.FunctionsImpl";
inline constexpr char kCalcRepairServiceName[] = "org.belvane.calc.RepairCalls";
inline constexpr char kCalcRepairImplementationName[] = "org.belvane.calc.RepairCallsImpl";
