// The belvane program: every worksheet function from a shell, and batch
// analytics over a portfolio file.
#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <fmt/format.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>
#include <vector>

#include "batch_pipeline.h"
#include "belvane/belvane.h"
#include "cell_values.h"
#include "codes.h"
#include "commands.h"
#include "invoke.h"
#include "output.h"
#include "output_file.h"
#include "registry.h"

namespace {

std::string VersionText() {
  const int32_t v = KVB_GETVERSION();
  return fmt::format("belvane {}.{:02} (library version {})", v / 100, v % 100, v);
}

// The argument names, from the registration table, wrapped for the help.
std::string BatchArgumentList() {
  // AddBatch builds its footer whichever command was asked for, so a lookup that finds nothing
  // gives a placeholder here rather than ending an unrelated run.
  const FunctionInfo *info = FindFunction(kBatchFunctionName);
  if (!info) return "  (not registered)";
  std::string out, line = " ";
  for (std::size_t i = 0; i < info->arguments.size(); ++i) {
    const std::string item = " " + info->arguments[i] + (i + 1 < info->arguments.size() ? "," : "");
    // The comma belongs to the item, so it counts towards the 88 columns and stays on the line of
    // its name. A line starts as one blank and each item brings another, which indents continued
    // lines by two.
    if (line.size() + item.size() > 88) {
      out += line + "\n";
      line = " ";
    }
    line += item;
  }
  // The loop stores a line only when the next item overflows it, so the last line is still held in
  // `line` here.
  return out + line;
}

// Exit codes: 0 success; 1 a calculation or a batch row failed; 2 the
// command could not run as asked, or its output could not be written.
constexpr int kExitFailedRows = 1;
// Must stay the largest exit code: Finish raises a lower one to it with std::max.
constexpr int kExitUsage = 2;

// These must match the names given to add_subcommand below. A command registered there but absent
// here would be refused before the parser saw it.
constexpr const char *kCommands[] = {"functions", "codes", "call", "batch"};

// The first word that is not an option names the command; one that names
// none is refused here, by name, before the parser's general complaint.
void CheckCommandName(int argc, char **argv) {
  // Decided by the first word without a leading dash: it either returns or throws. When there are
  // only options, such as --help, the loop runs out and the parser deals with them.
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word.empty() || word.front() == '-') continue;
    for (const char *command : kCommands) {
      if (word == command) return;
    }
    // The lookup serves the message alone: a function name typed as the command is still refused,
    // but the user is shown the `belvane call` form with the registered spelling.
    const FunctionInfo *function = FindFunction(word);
    throw UsageError(fmt::format("\"{}\" is not a command; the commands are functions, codes, "
                                 "call and batch (belvane --help){}",
                                 word,
                                 function ? fmt::format("; to evaluate the function, run belvane "
                                                       "call {} ...",
                                                       function->name)
                                          : ""));
  }
}

// The file behind a descriptor or a name, when it is a regular file.
struct FileId {
  // False means "no identity to compare", which SameFile treats as different from everything.
  // Terminals, pipes and devices can therefore be input and output at once.
  bool regular = false;
  dev_t device = 0;
  ino_t inode = 0;
};

FileId IdOf(const struct stat &st) {
  return S_ISREG(st.st_mode) ? FileId{true, st.st_dev, st.st_ino} : FileId{};
}
FileId IdOfDescriptor(int fd) {
  struct stat st {};
  // A descriptor that cannot be examined counts as not regular, so the checks built on it let the
  // run go on.
  return fstat(fd, &st) == 0 ? IdOf(st) : FileId{};
}
FileId IdOfPath(const std::string &path) {
  struct stat st {};
  // stat follows symbolic links, so a link to the input is recognised as the input. An output that
  // does not exist yet yields an empty id and matches nothing.
  return stat(path.c_str(), &st) == 0 ? IdOf(st) : FileId{};
}
bool SameFile(const FileId &a, const FileId &b) {
  // An inode number is unique only within its file system, hence the device as well. Two hard
  // links to one file compare equal, though their names differ.
  return a.regular && b.regular && a.device == b.device && a.inode == b.inode;
}

// Refuses a run that would read its own output: writing over the input
// destroys the portfolio, and appending to it (belvane batch p.csv >> p.csv,
// or its messages with 2>>) feeds the rows back in until the disk is full.
void RefuseInputAsOutput(const std::string &input, int input_fd, const std::string &output,
                         bool to_file) {
  // Identified from the open descriptor and not the name, so that standard input redirected from a
  // file (belvane batch - < p.csv) is covered too.
  const FileId in = IdOfDescriptor(input_fd);
  const std::string in_name =
      input == "-" ? std::string("standard input") : fmt::format("the input file \"{}\"", input);
  // Complaints about rows read back as rows would make more complaints.
  if (SameFile(in, IdOfDescriptor(STDERR_FILENO))) {
    throw UsageError(fmt::format("standard error is {}: the batch would read its own messages "
                                 "as rows; send them to another file",
                                 in_name));
  }
  if (to_file) {
    if (SameFile(in, IdOfPath(output))) {
      throw UsageError(fmt::format("-o \"{}\" is {}: the results would replace the portfolio; "
                                   "write them to another file",
                                   output, in_name));
    }
    // With -o the rows do not go to standard output, so where that points is of no concern.
    return;
  }
  if (SameFile(in, IdOfDescriptor(STDOUT_FILENO))) {
    throw UsageError(fmt::format("standard output is {} (input file is output file): the "
                                 "batch would read its own rows; write them to another file",
                                 in_name));
  }
}

// Returns '\0' for "tell from the header". A shell usually passes \t as two characters, backslash
// and t, so that spelling is accepted beside a real tab.
char DelimiterFromOption(const std::string &text) {
  if (text.empty() || text == "auto") return '\0';
  if (text == "," || text == "comma") return ',';
  if (text == ";" || text == "semicolon") return ';';
  if (text == "\t" || text == "\\t" || text == "tab") return '\t';
  throw UsageError(fmt::format("--delimiter \"{}\": use , ; or \\t (tab), or leave it out to "
                               "tell from the header",
                               text));
}

// The options of each sub-command, as the parser fills them.
struct CodesArgs {
  bool markdown = false;
};
struct FunctionsArgs {
  // Empty when no name was given, which lets one field carry both forms of the command: list the
  // functions, or show one.
  std::optional<std::string> name;
  bool markdown = false;
};
struct CallArgs {
  std::string name;
  ResultStyle style;
  std::string date_format;
};
struct BatchArgs {
  std::string input;
  std::string output;
  std::string format = "csv";
  bool no_progress = false;
  std::string delimiter;
  std::string blanks = "missing";
  BatchOptions options;
};

// The parser keeps references to the fields of `args` and fills them during parse, so the struct
// must outlive the app's parsing. The same holds for the three functions that follow.
CLI::App *AddCodes(CLI::App &app, CodesArgs &args) {
  CLI::App *codes = app.add_subcommand(
      "codes", "Explain the codes: return, driving, accrual, instrument and interest-start "
               "types, and a spreadsheet's basis 0-4");
  codes->add_flag("--markdown", args.markdown, "Write the tables as the Markdown reference page");
  return codes;
}

CLI::App *AddFunctions(CLI::App &app, FunctionsArgs &args) {
  CLI::App *functions = app.add_subcommand(
      "functions", "List the registered worksheet functions, or show one of them");
  functions->add_option("NAME", args.name, "A function to show in full");
  // The NAME option has to be added first, since excludes looks it up here. Giving both a name and
  // --markdown is then a parse error.
  functions->add_flag("--markdown", args.markdown,
                      "Write every function as the Markdown reference page")
      ->excludes(functions->get_option("NAME"));
  return functions;
}

CLI::App *AddCall(CLI::App &app, CallArgs &args) {
  CLI::App *call = app.add_subcommand(
      "call", "Evaluate one worksheet function as a cell would");
  call->add_option("NAME", args.name, "The worksheet function, e.g. KVB_YC_STRAIGHT")->required();
  call->add_flag("--serial", args.style.serial, "Show dates as serial numbers");
  call->add_option("--precision", args.style.decimals,
                   "Decimals to show (default: the shortest exact form)")
      ->check(CLI::Range(0, 17));
  call->add_option("--date-format", args.date_format,
                   "Dates laid out so besides ISO dates, e.g. %d/%m/%Y");
  // Words the parser does not recognise are kept for RunCallCommand to collect, which is how the
  // function's arguments arrive, negative numbers included. A misspelt option is kept as an
  // argument in the same way.
  call->allow_extras();
  call->footer("ARG...  the function's arguments in order: numbers, ISO dates, or for an array\n"
               "        an inline list [36600,105;36965,105] (rows split by ';'), a single\n"
               "        value, or a CSV file. Arguments left off are blank cells, as in a\n"
               "        sheet, and are named on standard error.\n"
               "Exit code 0 when the status is 0, 1 when the calculation reports a failure\n"
               "(every function records its own status, those that return a bare number too).");
  return call;
}

// The batch's help below its options.
std::string BatchFooter() {
  // The three placeholders are filled in order by the function's name, its wrapped argument list
  // and the unreadable-row status. The other status numbers are plain text and must be kept in
  // step by hand. A literal brace in this text would have to be doubled for fmt.
  return fmt::format(
      "The header names arguments of {} in any order and letter case:\n{}\n"
      "A file without DRIVE_TYPE, DRIVE_VALUE, VALUE_DATE, CPA, COUPON, MAT_DATE,\n"
      "REDEM_PRICE or ACC_TYPE is refused unless --default gives it; without INST_TYPE\n"
      "and MMKT_DPA the plain-bond values 4 and 360 are used; other missing arguments\n"
      "are blank cells. An empty field of one of those eight fails its row with the\n"
      "status of that argument (DRIVE_TYPE 515, VALUE_DATE 520, CPA 518, ACC_TYPE 516,\n"
      "MAT_DATE 521; DRIVE_VALUE, COUPON and REDEM_PRICE 513), the status message\n"
      "naming the column; an empty INST_TYPE or MMKT_DPA is 4 or 360; other empty\n"
      "fields are blank cells (--blanks zero: every empty field is). Other columns\n"
      "are carried through.\n"
      "Each output row holds the input columns, the 31 results and the status message.\n"
      "A row that cannot be read is reported on standard error and given status {}.\n"
      "Exit code 0 when every row has status 0, 1 when some row has not, 2 when the\n"
      "file cannot be read to its end or the output cannot be written.",
      kBatchFunctionName, BatchArgumentList(), kUnreadableRowStatus);
}

CLI::App *AddBatch(CLI::App &app, BatchArgs &args) {
  // Options bound to this reference land directly in what RunBatch receives. Those bound to `args`
  // itself (format, delimiter, blanks) stay text until ReadBatchOptionTexts converts them.
  BatchOptions &options = args.options;
  CLI::App *batch = app.add_subcommand(
      "batch", "Price every bond of a portfolio CSV file with KVB_YC_OMN2_RANGE");
  batch->add_option("FILE", args.input, "The portfolio file, or - for standard input")
      ->required();
  batch->add_option("--format", args.format, "csv, json (one object per line) or table")
      ->check(CLI::IsMember({"csv", "json", "table"}));
  batch->add_option("-o,--output", args.output,
                    "Write to this file instead of standard output; it is replaced only once\n"
                    "the run has succeeded");
  batch->add_flag("--replace-results", options.replace_results,
                  "Drop input columns named like a result or \"status message\" (a batch's\n"
                  "own output priced again) instead of refusing the file");
  batch->add_flag("--serial", options.style.serial, "Show dates as serial numbers");
  batch->add_option("--precision", options.style.decimals,
                    "Decimals to show (default: shortest exact form; 6 in a table)")
      ->check(CLI::Range(0, 17));
  // The delimiter splits one value into several entries: "ID,clean price" becomes "ID" and "clean
  // price", the blank inside a name being kept.
  batch->add_option("--columns", options.columns,
                    "Write only these columns, in this order (names of input columns or\n"
                    "results, comma-separated), e.g. --columns \"ID,clean price,AIBD yield\"")
      ->delimiter(',');
  batch->add_flag("--no-progress", args.no_progress, "Show no progress on a terminal");
  // No delimiter is set here, unlike --columns, so a comma inside a VALUE does not split it.
  batch->add_option("--default", options.defaults,
                    "NAME=VALUE: the value of an argument the file has no column for, in\n"
                    "every row, e.g. --default ACC_TYPE=0 (may be repeated)");
  batch->add_option("--delimiter", args.delimiter,
                    "The field separator: , ; or \\t (default: told from the header)");
  batch->add_option("--date-format", options.date_format,
                    "Dates laid out so besides ISO dates, e.g. %d/%m/%Y");
  batch->add_option("--blanks", args.blanks,
                    "What an empty field means: missing (default: an empty field of a column\n"
                    "a bond needs fails its row, an empty INST_TYPE is 4 and MMKT_DPA 360)\n"
                    "or zero (every empty field is 0, as a blank cell of a sheet)")
      ->check(CLI::IsMember({"missing", "zero"}));
  batch->add_flag("--raw", options.raw,
                  "Write carried-through text as given, even text a spreadsheet would take\n"
                  "for a formula (=, +, -, @); by default it gets a leading apostrophe");
  // Set before parsing so that it stands when -j is absent. The range check below applies to a
  // value the user gives, not to this default.
  options.jobs = MachineJobs();
  batch->add_option("-j,--jobs", options.jobs,
                    "Rows priced in this many threads, the output still in input order\n"
                    "(default: the machine's cores; 1: all on one thread)")
      ->check(CLI::Range(1, 1024));
  batch->footer(BatchFooter());
  return batch;
}

void CheckDateFormatOption(const std::string &format) {
  // Empty means the option was not given, so there is no layout to check.
  if (format.empty()) return;
  const std::string problem = CheckDateFormat(format);
  if (!problem.empty()) throw UsageError(fmt::format("--date-format: {}", problem));
}

int RunCallCommand(CLI::App &call, const CallArgs &args,
                   const std::vector<std::string> &after_separator) {
  // Words before "--" come first, then those after it, which keeps the function's arguments in
  // typed order: `1 2 -- -3` gives 1, 2, -3.
  std::vector<std::string> values = call.remaining();
  values.insert(values.end(), after_separator.begin(), after_separator.end());
  CheckDateFormatOption(args.date_format);
  return RunCall(args.name, values, args.style, args.date_format, stdout, stderr);
}

// The options the parser leaves as text, read into the batch's options.
void ReadBatchOptionTexts(BatchArgs &args) {
  BatchOptions &options = args.options;
  options.delimiter = DelimiterFromOption(args.delimiter);
  // Dereferenced without a test because the parser's IsMember check admits just "missing" and
  // "zero". A word added to that check must also be known to BlankRuleNamed.
  options.blanks = *BlankRuleNamed(args.blanks);
  CheckDateFormatOption(options.date_format);
  // There is no branch for csv: options.format then keeps its initial value.
  if (args.format == "json") options.format = BatchFormat::kJson;
  if (args.format == "table") {
    options.format = BatchFormat::kTable;
    // A negative count means --precision was not given. An explicit --precision 0 is therefore
    // respected in a table.
    if (options.style.decimals < 0) options.style.decimals = 6;
  }
}

// A descriptor closed when the run ends.
struct CloseInput {
  // Stays -1 for standard input, which this struct does not own and so must not close.
  int fd = -1;
  ~CloseInput() {
    if (fd >= 0) close(fd);
  }
};

// Opens the batch's input (standard input for "-"), and names it and its
// size in the options.
int OpenBatchInput(BatchArgs &args, CloseInput &input_file) {
  if (args.input == "-") {
    args.options.input_name = "<stdin>";
    return STDIN_FILENO;
  }
  std::error_code dir_ec;
  // Tested first because open with O_RDONLY succeeds on a directory and the failure would surface
  // only at the first read. A path that cannot be examined gives false here, leaving open to
  // supply the reason.
  if (std::filesystem::is_directory(args.input, dir_ec)) {
    throw UsageError(fmt::format("\"{}\" is a directory", args.input));
  }
  const int input_fd = open(args.input.c_str(), O_RDONLY | O_CLOEXEC);
  if (input_fd < 0) {
    throw UsageError(fmt::format("cannot open \"{}\": {}", args.input, std::strerror(errno)));
  }
  // Handed to the owner at once, so the descriptor is closed even if a later step throws.
  input_file.fd = input_fd;
  args.options.input_name = args.input;
  struct stat st {};
  // The size is recorded for a regular file only, as st_size does not tell how much a pipe will
  // deliver.
  if (fstat(input_fd, &st) == 0 && S_ISREG(st.st_mode)) args.options.input_size = uint64_t(st.st_size);
  return input_fd;
}

// The closing lines of a batch on standard error, and its exit code.
int ReportBatch(const BatchArgs &args, const BatchSummary &summary, const ReplacingFile *file,
                bool run_failed, bool existed) {
  if (!summary.stopped.empty()) Print(stderr, "belvane: {}\n", summary.stopped);
  if (!summary.write_error.empty()) {
    Print(stderr, "belvane: writing {} failed: {}\n",
          args.output.empty() ? std::string("the output") : "\"" + args.output + "\"",
          summary.write_error);
  }
  // The summary is assembled whole and sent by a single Write, e.g. "belvane: 100 rows read (101
  // lines), 98 written; 2 of 100 rows failed (2 could not be read)".
  std::string text = fmt::format("belvane: {} rows read ({} lines), {} written", summary.rows_read,
                                 summary.lines, summary.rows_written);
  if (summary.failed > 0) {
    text += fmt::format("; {} of {} rows failed ({} could not be read)", summary.failed,
                        summary.rows_read, summary.unreadable);
  } else {
    text += "; every row has status 0";
  }
  if (!summary.stopped.empty()) text += "; the file was not read to its end";
  // A target written in place may already have received rows, so nothing is claimed about it.
  // write_error is tested beside run_failed because a failed Commit sets it after run_failed was
  // computed.
  if (file && !file->in_place() && (run_failed || !summary.write_error.empty())) {
    text += fmt::format("; \"{}\" is {}", args.output, existed ? "left as it was" : "not written");
  }
  Write(stderr, text + "\n");
  // A stop or a write failure outranks failed rows: with both, the code is 2 and not 1.
  if (!summary.stopped.empty() || !summary.write_error.empty()) return kExitUsage;
  return summary.failed > 0 ? kExitFailedRows : 0;
}

int RunBatchCommand(const CLI::App &batch, BatchArgs &args) {
  BatchOptions &options = args.options;
  ReadBatchOptionTexts(args);
  // Counting the option tells -o "" from no -o at all; both leave args.output empty.
  const bool to_file = batch.count("--output") > 0;
  if (to_file && args.output.empty()) {
    throw UsageError("-o needs a file name (leave -o out to write to standard output)");
  }
  CloseInput input_file;
  const int input_fd = OpenBatchInput(args, input_file);
  // Needs the input open, and must come before ReplacingFile so that a refused run has not touched
  // the output.
  RefuseInputAsOutput(args.input, input_fd, args.output, to_file);
  const int cores = MachineJobs();
  // A note and no more: the run goes on with the number asked for. The default equals the core
  // count, so it does not trigger this.
  if (options.jobs > cores) {
    Print(stderr, "belvane: note: --jobs {} is more than the machine's {} hardware threads\n",
          options.jobs, cores);
  }
  // Rows streaming to the same terminal show progress by themselves.
  options.progress = !args.no_progress && isatty(STDERR_FILENO) == 1 &&
                     (to_file || isatty(STDOUT_FILENO) != 1);

  // Left empty when writing to standard output. If RunBatch throws, the destructor drops the
  // unfinished file and the target keeps its old contents.
  std::optional<ReplacingFile> file;
  std::FILE *out = stdout;
  std::error_code exists_ec;
  // Asked before Commit can create the target, because the closing report must tell "left as it
  // was" from "not written".
  const bool existed = to_file && std::filesystem::exists(args.output, exists_ec);
  if (to_file) {
    file.emplace(args.output);
    // Borrowed from `file`, which closes it in Commit or Abandon, so `out` must not be used after
    // either.
    out = file->stream();
  }
  // Buffers of wide rows are taken from and given back to the system
  // directly; otherwise each worker's arena would keep the largest it
  // ever held, and memory would grow with the jobs.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  // Installed once the checks and the opening of files are over, so until here an interrupt has
  // its usual effect. From here the first signal only sets the flag that options.stop points to,
  // and RunBatch has to watch it.
  InstallStopSignals();
  options.stop = StopSignal();
  BatchSummary summary = RunBatch(input_fd, out, stderr, options);
  // Rows with a failing status do not count as a failed run: their file is still committed, and
  // the exit code is 1.
  const bool run_failed = !summary.stopped.empty() || !summary.write_error.empty();
  if (file && run_failed) file->Abandon();
  if (file && !run_failed) {
    const std::string why = file->Commit();
    // Nothing is overwritten: this branch is reached only with write_error empty.
    if (!why.empty()) summary.write_error = why;
  }
  return ReportBatch(args, summary, file ? &*file : nullptr, run_failed, existed);
}

// Everything after "--" is an argument of the function, even text that
// looks like an option; the parser is not shown it (argc ends before it).
std::vector<std::string> TakeAfterSeparator(int &argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--") {
      // For `belvane call NAME -- -5`, argc is 5 and i is 3: `after` becomes {"-5"} and argc
      // becomes 3. Only the first "--" separates; a later one is passed on as an argument.
      std::vector<std::string> after(argv + i + 1, argv + argc);
      argc = i;
      return after;
    }
  }
  return {};
}

int Run(int argc, char **argv) {
  CLI::App app{"Fixed-income analytics from the command line: the BELVANE worksheet "
               "functions, one call or a whole portfolio at a time.",
               "belvane"};
  app.set_version_flag("--version", VersionText(), "Show the library version and exit");
  // Exactly one command must be given, which is why the last line of Run can take batch for
  // granted.
  app.require_subcommand(1);
  app.footer("Dates are ISO dates (2000-03-15), the sheet's serial numbers (36600), or as\n"
             "--date-format lays them out. Run 'belvane COMMAND --help' for the options of a\n"
             "command, 'belvane codes' for the meaning of the type codes.");
  // Declared here, beside the app, because the parser writes into them during parse and they are
  // read afterwards.
  CodesArgs codes_args;
  FunctionsArgs functions_args;
  CallArgs call_args;
  BatchArgs batch_args;
  const CLI::App *codes = AddCodes(app, codes_args);
  const CLI::App *functions = AddFunctions(app, functions_args);
  CLI::App *call = AddCall(app, call_args);
  const CLI::App *batch = AddBatch(app, batch_args);

  // Has to run before the name check and the parse, since both rely on the shortened argc.
  const std::vector<std::string> after_separator = TakeAfterSeparator(argc, argv);
  CheckCommandName(argc, argv);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    // Help and the version are printed by the parser; its complaints carry
    // the program's name, as every other message does.
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
    std::string command;
    // Holds the command the parser had reached, if there was one, so a bad batch option points to
    // `belvane batch --help` and an error before that to `belvane --help`.
    for (const CLI::App *sub : app.get_subcommands()) command = " " + sub->get_name();
    throw UsageError(fmt::format("{} (belvane{} --help)", e.what(), command));
  }
  // Only call takes words after the separator. A bare trailing "--" leaves the list empty and is
  // accepted for the other commands.
  if (!*call && !after_separator.empty()) {
    throw UsageError(fmt::format("unexpected argument after --: {}", after_separator.front()));
  }
  if (*functions) {
    return functions_args.markdown ? RunFunctionsMarkdown(stdout)
                                   : RunFunctions(functions_args.name, stdout);
  }
  if (*codes) return codes_args.markdown ? RunCodesMarkdown(stdout) : RunCodes(stdout);
  if (*call) return RunCallCommand(*call, call_args, after_separator);
  return RunBatchCommand(*batch, batch_args);
}

// Ends the run: everything meant for standard output and error must have
// arrived, or the exit code says that it did not.
int Finish(int code) {
  // Standard output is flushed and tested first, so that its failure can still be reported on
  // standard error before that stream is tested in turn.
  const bool out_sound = StreamIsSound(stdout);
  if (!out_sound) Print(stderr, "belvane: writing standard output failed: {}\n", WriteError(stdout));
  const bool err_sound = StreamIsSound(stderr);
  // Lost output raises 0 or 1 to 2, so a caller cannot take a truncated result for a complete one.
  return out_sound && err_sound ? code : std::max(code, kExitUsage);
}

}  // namespace

// No exception leaves main, and no report of one can throw: every message
// goes through Write, which records a failed write instead of throwing.
int main(int argc, char **argv) {
  // Must precede the opening of files: open hands out the lowest free descriptor, so a closed 0, 1
  // or 2 would otherwise go to the portfolio or the output.
  GuardStandardStreams();
  // Starts as the failure code, so the handlers below need only print; a normal return from Run
  // replaces it.
  int code = kExitUsage;
  try {
    code = Run(argc, argv);
  } catch (const UsageError &e) {
    // Pushes out rows still buffered, so that on a shared terminal they appear ahead of the
    // message.
    std::fflush(stdout);
    Print(stderr, "belvane: {}\n", e.what());
  } catch (const std::bad_alloc &) {
    // A fixed text through Write, because Print would format into a new string and might need
    // memory that has just run out.
    Write(stderr, "belvane: out of memory\n");
  } catch (const std::exception &e) {
    Print(stderr, "belvane: {}\n", e.what());
  } catch (...) {
    Write(stderr, "belvane: stopped by an unexpected failure\n");
  }
  // Reached after a normal return and after a caught exception alike, so lost output is noticed in
  // both cases.
  return Finish(code);
}
