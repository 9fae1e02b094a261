// The belvane program: every worksheet function from a shell, and batch
// analytics over a portfolio file.
#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>
#include <vector>

#include "belvane/belvane.h"
#include "commands.h"
#include "invoke.h"
#include "registry.h"

namespace {

std::string VersionText() {
  const int32_t v = KVB_GETVERSION();
  return fmt::format("belvane {}.{:02} (library version {})", v / 100, v % 100, v);
}

// The argument names, from the registration table, wrapped for the help.
std::string BatchArgumentList() {
  const FunctionInfo *info = FindFunction(kBatchFunctionName);
  if (!info) return "  (not registered)";
  std::string out, line = " ";
  for (std::size_t i = 0; i < info->arguments.size(); ++i) {
    const std::string item = " " + info->arguments[i] + (i + 1 < info->arguments.size() ? "," : "");
    if (line.size() + item.size() > 88) {
      out += line + "\n";
      line = " ";
    }
    line += item;
  }
  return out + line;
}

// Exit codes: 0 success; 1 a calculation or a batch row failed; 2 the
// command could not run as asked.
constexpr int kExitFailedRows = 1;
constexpr int kExitUsage = 2;

int Run(int argc, char **argv) {
  CLI::App app{"Fixed-income analytics from the command line: the BELVANE worksheet "
               "functions, one call or a whole portfolio at a time.",
               "belvane"};
  app.set_version_flag("--version", VersionText(), "Show the library version and exit");
  app.require_subcommand(1);
  app.footer("Dates are ISO dates (2000-03-15) or the sheet's serial numbers (36600).\n"
             "Run 'belvane COMMAND --help' for the options of a command.");

  std::optional<std::string> function_name;
  CLI::App *functions = app.add_subcommand(
      "functions", "List the registered worksheet functions, or show one of them");
  functions->add_option("NAME", function_name, "A function to show in full");

  std::string call_name;
  ResultStyle call_style;
  CLI::App *call = app.add_subcommand(
      "call", "Evaluate one worksheet function as a cell would");
  call->add_option("NAME", call_name, "The worksheet function, e.g. KVB_YC_STRAIGHT")->required();
  call->add_flag("--serial", call_style.serial, "Show dates as serial numbers");
  call->add_option("--precision", call_style.decimals,
                   "Decimals to show (default: the shortest exact form)")
      ->check(CLI::Range(0, 17));
  call->allow_extras();
  call->footer("ARG...  the function's arguments in order: numbers, ISO dates, or for an array\n"
               "        an inline list [36600,105;36965,105] (rows split by ';'), a single\n"
               "        value, or a CSV file. Arguments left off are blank cells.\n"
               "Exit code 0 when the status is 0, 1 when the calculation reports a failure.");

  std::string batch_input;
  std::string batch_output;
  std::string batch_format = "csv";
  bool batch_no_progress = false;
  BatchOptions batch_options;
  CLI::App *batch = app.add_subcommand(
      "batch", "Price every bond of a portfolio CSV file with KVB_YC_OMN2_RANGE");
  batch->add_option("FILE", batch_input, "The portfolio file, or - for standard input")
      ->required();
  batch->add_option("--format", batch_format, "csv, json (one object per line) or table")
      ->check(CLI::IsMember({"csv", "json", "table"}));
  batch->add_option("-o,--output", batch_output, "Write to this file instead of standard output");
  batch->add_flag("--serial", batch_options.style.serial, "Show dates as serial numbers");
  batch->add_option("--precision", batch_options.style.decimals,
                    "Decimals to show (default: shortest exact form; 6 in a table)")
      ->check(CLI::Range(0, 17));
  batch->add_option("--columns", batch_options.columns,
                    "Write only these columns, in this order (names of input columns or\n"
                    "results, comma-separated), e.g. --columns \"ID,clean price,AIBD yield\"")
      ->delimiter(',');
  batch->add_flag("--no-progress", batch_no_progress, "Show no progress on a terminal");
  batch->footer(fmt::format(
      "The header names arguments of {} in any order and letter case:\n{}\n"
      "Missing ones are blank cells; other columns are carried through. Each output row\n"
      "holds the input columns, the 31 results and the status message. A row that cannot\n"
      "be read is reported on standard error and given status {}. Exit code 0 when every\n"
      "row has status 0, 1 otherwise.",
      kBatchFunctionName, BatchArgumentList(), kUnreadableRowStatus));

  // Everything after "--" is an argument of the function, even text that
  // looks like an option; the parser is not shown it.
  std::vector<std::string> after_separator;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--") {
      after_separator.assign(argv + i + 1, argv + argc);
      argc = i;
      break;
    }
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : kExitUsage;
  }

  try {
    if (!*call && !after_separator.empty()) {
      throw UsageError(fmt::format("unexpected argument after --: {}", after_separator.front()));
    }
    if (*functions) return RunFunctions(function_name, stdout);

    if (*call) {
      std::vector<std::string> args = call->remaining();
      args.insert(args.end(), after_separator.begin(), after_separator.end());
      return RunCall(call_name, args, call_style, stdout, stderr);
    }


    if (batch_format == "json") batch_options.format = BatchFormat::kJson;
    if (batch_format == "table") {
      batch_options.format = BatchFormat::kTable;
      if (batch_options.style.decimals < 0) batch_options.style.decimals = 6;
    }

    std::ifstream file;
    std::istream *in = &std::cin;
    if (batch_input == "-") {
      std::ios::sync_with_stdio(false);
      batch_options.input_name = "<stdin>";
    } else {
      std::error_code dir_ec;
      if (std::filesystem::is_directory(batch_input, dir_ec)) {
        throw UsageError(fmt::format("\"{}\" is a directory", batch_input));
      }
      file.open(batch_input, std::ios::binary);
      if (!file) throw UsageError(fmt::format("cannot open \"{}\"", batch_input));
      in = &file;
      batch_options.input_name = batch_input;
      std::error_code ec;
      const auto size = std::filesystem::file_size(batch_input, ec);
      if (!ec) batch_options.input_size = size;
    }

    // Rows streaming to the same terminal show progress by themselves.
    batch_options.progress = !batch_no_progress && isatty(STDERR_FILENO) == 1 &&
                             (!batch_output.empty() || isatty(STDOUT_FILENO) != 1);

    std::FILE *out = stdout;
    if (!batch_output.empty()) {
      out = std::fopen(batch_output.c_str(), "wb");
      if (!out) throw UsageError(fmt::format("cannot write \"{}\"", batch_output));
    }
    const BatchSummary summary = RunBatch(*in, out, stderr, batch_options);
    const bool write_failed = std::ferror(out) != 0;
    if (out != stdout && std::fclose(out) != 0) {
      throw UsageError(fmt::format("cannot write \"{}\"", batch_output));
    }
    if (write_failed) throw UsageError("writing the output failed");
    if (summary.failed > 0) {
      fmt::print(stderr, "belvane: {} of {} rows failed ({} could not be read)\n",
                 summary.failed, summary.rows, summary.unreadable);
      return kExitFailedRows;
    }
    return 0;
  } catch (const UsageError &e) {
    std::fflush(stdout);
    fmt::print(stderr, "belvane: {}\n", e.what());
    return kExitUsage;
  } catch (const std::exception &e) {
    std::fflush(stdout);
    fmt::print(stderr, "belvane: {}\n", e.what());
    return kExitUsage;
  }
}

}  // namespace

int main(int argc, char **argv) { return Run(argc, argv); }
