// End-to-end cases of the batch as a scheduled job meets them: its own
// output as its input, a run killed half-way, yesterday's output priced
// again, reads that fail or a file that changes under it, columns named
// nearly right, and a system that refuses threads. Each shows what must come
// of it: the exit code, the message, and what is left on the disk.
#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "belvane/belvane.h"
#include "cell_values.h"
#include "csv_table.h"
#include "run_program.h"
#include "temp_files.h"

namespace {

const std::string kCli = BELVANE_CLI_PATH;

ProgramRun Cli(const std::vector<std::string> &args, const std::string &stdin_path = "") {
  return RunProgram(kCli, args, stdin_path);
}

// A shell command line run with the tool's folder first on PATH.
ProgramRun Shell(const std::string &dir, const std::string &script) {
  const std::string bin = std::filesystem::path(kCli).parent_path().string();
  return RunProgram("/bin/sh", {"-c", "cd '" + dir + "' && PATH='" + bin + "':\"$PATH\" && " + script});
}

std::size_t Column(const CsvTable &table, const std::string &name) {
  for (std::size_t i = 0; i < table.header.size(); ++i) {
    if (table.header[i] == name) return i;
  }
  ADD_FAILURE() << "no column " << name;
  return 0;
}

const char *kHeader = "ID,DRIVE_TYPE,DRIVE_VALUE,VALUE_DATE,CPA,COUPON,MAT_DATE,REDEM_PRICE,ACC_TYPE";
std::string Row(int i) {
  return fmt::format("id{},0,{},2000-03-15,2,6,2005-06-15,100,0", i, 4 + (i % 20) * 0.1);
}
std::string Portfolio(int rows) {
  std::string text = std::string(kHeader) + "\n";
  for (int i = 1; i <= rows; ++i) text += Row(i) + "\n";
  return text;
}
double Clean(double yield) {
  return KVB_YC_OMN2_RANGE(0, yield, 36600, 2, 6, 38518, 100, 0, 4, 360, 0, 0, 0, 0, 0, 0, 0, 0,
                           0, 0)->array[7];
}

std::set<std::string> Listing(const std::string &dir) {
  std::set<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

bool Has(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

using BatchSafety = TempFiles;

// ---- The portfolio is never its own output ----------------------------------

TEST_F(BatchSafety, OwnOutputIsNeverRead) {
  const std::string text = Portfolio(3);
  struct Case {
    const char *label;
    std::string script;
    std::string message;
  };
  const std::string over = "the results would replace the portfolio";
  const std::string own = "(input file is output file): the batch would read its own rows";
  const std::vector<Case> cases = {
      {"-o the input", "belvane batch p.csv -o p.csv", "-o \"p.csv\" is the input file"},
      {"-o the input by another path", "belvane batch p.csv -o ./sub/../p.csv", over},
      {"-o a hard link of the input", "ln p.csv link.csv && belvane batch p.csv -o link.csv", over},
      {"-o a symbolic link to the input", "ln -s p.csv sym.csv && belvane batch p.csv -o sym.csv",
       over},
      {"standard input is the -o file", "belvane batch - -o p.csv < p.csv",
       "-o \"p.csv\" is standard input"},
      {"standard output appends to the input", "belvane batch p.csv >> p.csv",
       "standard output is the input file \"p.csv\" " + own},
      {"standard output overwrites the input, opened read-write", "belvane batch p.csv 1<> p.csv",
       own},
      {"standard input and output are one file", "belvane batch - < p.csv >> p.csv",
       "standard output is standard input " + own},
      // (Its one message lands in the portfolio: the rows are untouched.)
      {"standard error appends to the input",
       "belvane batch p.csv 2>> p.csv; rc=$?; tail -n 1 p.csv >&2; exit $rc",
       "standard error is the input file \"p.csv\": the batch would read its own messages"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ + "/sub");
    File("p.csv", text);
    const ProgramRun run = Shell(dir_, c.script);
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_TRUE(Has(run.err, c.message)) << c.message << "\n" << run.err;
    const std::string after = ReadFileText(Path("p.csv"));
    EXPECT_EQ(after.substr(0, text.size()), text) << "the portfolio is untouched";
    EXPECT_EQ(after.size() == text.size(), !Has(c.script, "2>>")) << after.substr(text.size());
  }
  // Devices are not files that could be overwritten: /dev/null in and out.
  File("p.csv", text);
  const ProgramRun null = Shell(dir_, "belvane batch p.csv --columns ID < /dev/null > /dev/null");
  EXPECT_EQ(null.exit_code, 0) << null.err;
}

// ---- -o is replaced whole or not at all ---------------------------------------

TEST_F(BatchSafety, OutputFileIsReplacedOnlyWhole) {
  const std::string good = File("good.csv", Portfolio(300));
  std::string cut = Portfolio(300);
  cut.insert(cut.find("id200"), "\"");  // a quote never closed, on line 201
  const std::string bad = File("bad.csv", cut);
  const std::string expected = Cli({"batch", good}).out;
  ASSERT_FALSE(expected.empty());

  struct Case {
    const char *label;
    std::string input;
    bool old_file;           // out.csv exists before the run
    int exit_code;
    std::string out;         // what out.csv holds after it; empty: no out.csv
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a run that succeeds replaces the old file", good, true, 0, expected, "300 written"},
      {"and creates a new one", good, false, 0, expected, "300 written"},
      {"a run that stops at line 201 leaves the old file", bad, true, 2, "old\n",
       "out.csv\" is left as it was"},
      {"and writes no new one", bad, false, 2, "", "out.csv\" is not written"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(Path("out.csv"));
    if (c.old_file) {
      File("out.csv", "old\n");
      std::filesystem::permissions(Path("out.csv"), std::filesystem::perms(0640));
    }
    const ProgramRun run = Cli({"batch", c.input, "-o", Path("out.csv")});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_TRUE(Has(run.err, c.message)) << c.message << "\n" << run.err;
    EXPECT_EQ(std::filesystem::exists(Path("out.csv")), !c.out.empty());
    if (!c.out.empty()) {
      EXPECT_EQ(ReadFileText(Path("out.csv")), c.out);
    }
    EXPECT_EQ(Listing(dir_), (c.out.empty() ? std::set<std::string>{"good.csv", "bad.csv"}
                                            : std::set<std::string>{"good.csv", "bad.csv", "out.csv"}))
        << "nothing else is left beside it";
    if (c.old_file && c.exit_code == 0) {
      struct stat st {};
      ASSERT_EQ(stat(Path("out.csv").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0640u) << "a replaced file keeps its mode";
    }
  }
  const ProgramRun empty = Cli({"batch", good, "-o", ""});
  EXPECT_EQ(empty.exit_code, 2);
  EXPECT_TRUE(Has(empty.err, "-o needs a file name")) << empty.err;
  EXPECT_TRUE(empty.out.empty()) << "nothing on standard output";
}

// The tool started with its standard input and output on descriptors the
// test holds: each either one given (`stdin_fd`) or a file, or else a pipe
// whose other end the test gets. Standard error is always a pipe.
struct Child {
  pid_t pid = -1;
  int to_stdin = -1;     // when standard input is a pipe
  int from_stdout = -1;  // when standard output is a pipe
  int from_stderr = -1;
};

Child Spawn(const std::vector<std::string> &args, int stdin_fd, const std::string &stdout_path) {
  int in[2] = {stdin_fd, -1}, out[2] = {-1, -1}, err[2];
  if ((stdin_fd < 0 && pipe(in) != 0) || (stdout_path.empty() && pipe(out) != 0) ||
      pipe(err) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<char *> argv = {const_cast<char *>(kCli.c_str())};
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (!stdout_path.empty()) out[1] = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // Nothing else of the test's: a socket end held here would keep its
    // connection open.
    close_range(3, ~0U, 0);
    signal(SIGPIPE, SIG_DFL);
    execv(kCli.c_str(), argv.data());
    _exit(127);
  }
  if (stdin_fd < 0) close(in[0]);
  if (out[1] >= 0) close(out[1]);
  close(err[1]);
  return {pid, in[1], out[0], err[0]};
}

void WriteAll(int fd, const std::string &text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    ASSERT_GT(n, 0);
    done += std::size_t(n);
  }
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
  return text;
}

// Bytes the child has written to an output file of `dir` that is not yet
// `final_name` (the file it is writing, named or not); -1 while it has none.
long BytesInPendingOutput(pid_t pid, const std::string &dir, const std::string &final_name) {
  const std::string fds = fmt::format("/proc/{}/fd", pid);
  std::error_code ec;
  for (const auto &entry : std::filesystem::directory_iterator(fds, ec)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
    if (ec || target.rfind(dir + "/", 0) != 0 || target == dir + "/" + final_name) continue;
    struct stat st {};
    if (stat(entry.path().c_str(), &st) == 0) return long(st.st_size);
  }
  return -1;
}

TEST_F(BatchSafety, KilledRunLeavesTheOldFile) {
  for (const int signal : {SIGTERM, SIGINT, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal));
    const std::string old = File("out.csv", "yesterday\n");
    const Child child =
        Spawn({"batch", "-", "-o", old, "--jobs", "4", "--no-progress"}, -1, "/dev/null");
    // The input stays open: the tool has priced the first chunks and waits
    // for more when the signal comes, with rows in the file it writes.
    WriteAll(child.to_stdin, Portfolio(600));
    bool begun = false;
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
         !begun && std::chrono::steady_clock::now() < deadline;) {
      begun = BytesInPendingOutput(child.pid, dir_, "out.csv") > 0;
      if (!begun) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!begun) {
      ADD_FAILURE() << "no output was begun";
      kill(child.pid, SIGKILL);
      waitpid(child.pid, nullptr, 0);
      return;
    }
    ASSERT_EQ(kill(child.pid, signal), 0);
    const std::string err = ReadAll(child.from_stderr);
    int status = 0;
    waitpid(child.pid, &status, 0);
    close(child.to_stdin);
    close(child.from_stderr);
    if (signal == SIGKILL) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << err;
      EXPECT_EQ(WEXITSTATUS(status), 2) << err;
      EXPECT_TRUE(Has(err, fmt::format("<stdin>: stopped by {}", signal == SIGTERM ? "SIGTERM"
                                                                                  : "SIGINT")))
          << err;
      EXPECT_TRUE(Has(err, "rows read")) << "the summary is written\n" << err;
      EXPECT_TRUE(Has(err, "\"" + old + "\" is left as it was")) << err;
    }
    EXPECT_EQ(ReadFileText(old), "yesterday\n");
    EXPECT_EQ(Listing(dir_), (std::set<std::string>{"out.csv"}))
        << "nothing new beside it";
  }
}

// ---- Yesterday's output priced again ----------------------------------------

TEST_F(BatchSafety, OldResultsAreNeverCarriedThrough) {
  // Yesterday's output, with today's yields written over DRIVE_VALUE.
  const ProgramRun yesterday = Cli({"batch", File("p.csv", Portfolio(3))});
  ASSERT_EQ(yesterday.exit_code, 0) << yesterday.err;
  CsvTable table = ReadCsv(yesterday.out);
  std::string today;
  for (std::size_t i = 0; i < table.header.size(); ++i) today += (i ? "," : "") + table.header[i];
  for (std::vector<std::string> &row : table.rows) {
    row[2] = "7.5";
    today += "\n";
    for (std::size_t i = 0; i < row.size(); ++i) today += (i ? "," : "") + row[i];
  }
  const std::string again = File("again.csv", today + "\n");

  const ProgramRun refused = Cli({"batch", again});
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_TRUE(Has(refused.err, "the columns \"AIBD yield\", \"semi-annual yield\", \"MMKT yield\", "
                               "\"simple yield\", \"current yield\", \"MMKT current yield\", 26 "
                               "more named like results"))
      << refused.err;
  EXPECT_TRUE(Has(refused.err, "--replace-results")) << refused.err;
  EXPECT_TRUE(refused.out.empty());

  const ProgramRun replaced = Cli({"batch", again, "--replace-results"});
  EXPECT_EQ(replaced.exit_code, 0) << replaced.err;
  const CsvTable out = ReadCsv(replaced.out);
  EXPECT_EQ(out.header, ReadCsv(yesterday.out).header) << "every name once";
  ASSERT_EQ(out.rows.size(), 3u);
  for (const auto &row : out.rows) {
    EXPECT_EQ(ParseNumber(row[Column(out, "clean price")]), Clean(7.5));
  }

  struct Case {
    const char *label;
    std::string header;  // after kHeader
    std::vector<std::string> options;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a result's name in another spelling", ",Clean_Price", {}, "the column \"Clean_Price\" named like a result"},
      {"the status message", ",STATUS MESSAGE", {}, "the column \"STATUS MESSAGE\""},
      {"--columns naming two input columns", ",Desk,desk ", {"--columns", "ID,desk"},
       "--columns: \"desk\" is ambiguous: it names the columns \"Desk\" and \"desk \""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const std::string input =
        File("case.csv", std::string(kHeader) + c.header + "\n" + Row(1) + ",x,y\n");
    std::vector<std::string> args = {"batch", input};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramRun run = Cli(args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_TRUE(Has(run.err, c.message)) << c.message << "\n" << run.err;
  }
}

// ---- Reads that fail, and files that change ---------------------------------

// Serves `text` on a TCP socket of 127.0.0.1 and then resets the
// connection (a zero linger), so that its reader gets ECONNRESET where a
// file would end. Returns the reading end, connected.
int ResettingConnection(const std::string &text, std::thread &server) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
    throw std::runtime_error("no socket on 127.0.0.1");
  }
  const int reader = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(reader, reinterpret_cast<sockaddr *>(&address), size) != 0) {
    throw std::runtime_error("cannot connect on 127.0.0.1");
  }
  const int peer = accept(listener, nullptr, nullptr);
  close(listener);
  server = std::thread([peer, text] {
    WriteAll(peer, text);
    linger hard{1, 0};
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(peer);
  });
  return reader;
}

TEST_F(BatchSafety, FailedReadsEndTheRunAtTheirLine) {
  // A read error after 100 rows and part of the 101st.
  std::thread server;
  const int socket_fd = ResettingConnection(Portfolio(100) + "id101,0,4.", server);
  const Child child = Spawn({"batch", "-", "--jobs", "2"}, socket_fd, Path("stdout"));
  close(socket_fd);
  const std::string err = ReadAll(child.from_stderr);
  int status = 0;
  waitpid(child.pid, &status, 0);
  server.join();
  close(child.from_stderr);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2) << err;
  EXPECT_TRUE(Has(err, ": reading failed: Connection reset by peer")) << err;
  EXPECT_TRUE(Has(err, "the file was not read to its end")) << err;
  const std::string out = ReadFileText(Path("stdout"));
  EXPECT_FALSE(Has(out, "id101")) << "a cut row is never priced";
  EXPECT_LE(ReadCsv(out).rows.size(), 100u);

  struct Case {
    const char *label;
    std::string input;
    int exit_code;
    int rows_written;
    std::string message;
  };
  const std::string utf16_hint = "the file is UTF-16 text, which is not read; save it as UTF-8";
  const std::string mixed = "but line 1 ends in CR alone; a file with mixed line ends is refused";
  const auto utf16 = [](const std::string &bom, const std::string &text, bool little) {
    std::string out = bom;
    for (const char c : text) out += little ? std::string{c, '\0'} : std::string{'\0', c};
    return out;
  };
  std::string cr_header = std::string(kHeader) + "\r";
  const std::vector<Case> cases = {
      {"UTF-16 little-endian with its mark", utf16("\xFF\xFE", Portfolio(2), true), 2, 0,
       ":1: " + utf16_hint},
      {"UTF-16 big-endian without a mark", utf16("", Portfolio(2), false), 2, 0, utf16_hint},
      {"a CR header with CR LF rows", cr_header + Row(1) + "\r\n" + Row(2) + "\r\n", 2, 1,
       ":2: line 2 ends in CR LF or LF, " + mixed},
      {"a CR header with LF rows", cr_header + Row(1) + "\n" + Row(2) + "\n", 2, 0,
       ":2: line 2 ends in CR LF or LF, " + mixed},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const ProgramRun run = Cli({"batch", File("in.csv", c.input)});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_TRUE(Has(run.err, c.message)) << c.message << "\n" << run.err;
    EXPECT_EQ(ReadCsv(run.out).rows.size(), std::size_t(c.rows_written));
    for (const auto &row : ReadCsv(run.out).rows) EXPECT_EQ(row[0].rfind("id", 0), 0u) << row[0];
  }
}

TEST_F(BatchSafety, FileCutWhileReadIsReported) {
  const std::string text = Portfolio(20000);
  const std::string input = File("big.csv", text);
  // One job, and standard output a pipe not read yet: the tool waits on its
  // first write with a few rows read, and the file is cut then.
  const Child child = Spawn({"batch", input, "--jobs", "1"}, open("/dev/null", O_RDONLY), "");
  pollfd ready{child.from_stdout, POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, -1), 1);
  ASSERT_EQ(truncate(input.c_str(), off_t(text.size() / 2)), 0);
  ReadAll(child.from_stdout);
  const std::string err = ReadAll(child.from_stderr);
  int status = 0;
  waitpid(child.pid, &status, 0);
  close(child.from_stdout);
  close(child.from_stderr);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2) << err;
  EXPECT_TRUE(Has(err, fmt::format("big.csv: the file changed while it was read ({} bytes at the "
                                   "start, {} read, {} at the end)",
                                   text.size(), text.size() / 2, text.size() / 2)))
      << err;
  // Standard input part-way into an unchanged file is read to its end.
  File("late.csv", "a line before the header\n" + Portfolio(3));
  const ProgramRun rest = Shell(dir_, "(read -r line; exec belvane batch - --columns ID) < late.csv");
  EXPECT_EQ(rest.exit_code, 0) << rest.err;
  EXPECT_EQ(rest.out, "ID\nid1\nid2\nid3\n");
}

// ---- Columns named nearly right ---------------------------------------------

TEST_F(BatchSafety, NearMissNamesAreTakenAndSaid) {
  // A 6 % bond to 2030 callable in 2026 at 101: priced to the call only when
  // both call columns are read.
  const auto price = [](double call_date, double call_price) {
    return KVB_YC_OMN2_RANGE(0, 4, 45366, 2, 6, 47649, 100, 0, 4, 360, call_date, call_price, 0,
                             0, 0, 0, 0, 0, 0, 0)->array[7];
  };
  const double called = price(46188, 101), plain = price(0, 0);
  ASSERT_NE(called, plain);
  const std::string base = "ID,DRIVE_TYPE,DRIVE_VALUE,VALUE_DATE,CPA,COUPON,MAT_DATE,REDEM_PRICE,ACC_TYPE";
  const std::string values = "c,0,4,2024-03-15,2,6,2030-06-15,100,0";
  struct Case {
    const char *label;
    std::string columns;  // after `base`
    std::string fields;   // after `values`
    int exit_code;
    std::string message;
    double clean;  // 0: no row priced
  };
  const std::string taken = "columns taken by a name spelt otherwise: ";
  const std::vector<Case> cases = {
      {"Call Date", ",Call Date,CALL_PRICE", ",2026-06-15,101", 0, taken + "\"Call Date\" as CALL_DATE",
       called},
      {"call-date, call_price", ",call-date,Call_Price", ",2026-06-15,101", 0,
       taken + "\"call-date\" as CALL_DATE", called},
      {"CALL_DATE and a tab", ",CALL_DATE\t,CALL_PRICE", ",2026-06-15,101", 0,
       "\"CALL_DATE\t\" as CALL_DATE", called},
      {"CALL_DATE and a no-break space", ",CALL_DATE\xC2\xA0,CALL_PRICE", ",2026-06-15,101", 0,
       "\"CALL_DATE\xC2\xA0\" as CALL_DATE", called},
      {"inst type", ",inst type", ",4", 0, taken + "\"inst type\" as INST_TYPE", plain},
      {"the exact name and a near miss", ",CALL_DATE,Call Date,CALL_PRICE", ",2026-06-15,2026-06-15,101",
       2, "the column CALL_DATE appears twice (as \"CALL_DATE\" and \"Call Date\")", 0},
      {"CALL_PRICE without CALL_DATE", ",CALL_PRICE", ",101", 0,
       "warning: CALL_PRICE is given but CALL_DATE is not: CALL_DATE is a blank cell in every row, "
       "so no bond is priced to a call",
       plain},
      {"CALL_DATE without CALL_PRICE", ",CALL_DATE", ",2026-06-15", 0,
       "warning: CALL_DATE is given but CALL_PRICE is not: CALL_PRICE is a blank cell in every row",
       price(46188, 0)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const ProgramRun run = Cli({"batch", File("in.csv", base + c.columns + "\n" + values + c.fields + "\n"),
                                "--columns", "ID,clean price"});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_TRUE(Has(run.err, c.message)) << c.message << "\n" << run.err;
    const CsvTable out = ReadCsv(run.out);
    if (c.clean != 0) {
      ASSERT_EQ(out.rows.size(), 1u) << run.err;
      EXPECT_EQ(ParseNumber(out.rows[0][1]), c.clean);
    }
  }
  // Given by --default, the other half is there: no warning.
  const ProgramRun given = Cli({"batch", File("in.csv", base + ",CALL_PRICE\n" + values + ",101\n"),
                                "--default", "CALL_DATE=2026-06-15", "--columns", "ID,clean price"});
  EXPECT_EQ(given.exit_code, 0) << given.err;
  EXPECT_FALSE(Has(given.err, "warning")) << given.err;
  EXPECT_EQ(ParseNumber(ReadCsv(given.out).rows.at(0)[1]), called);
}

// ---- Threads the system refuses ---------------------------------------------

TEST_F(BatchSafety, RefusedThreadsChangeNothingButTheMessage) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit under ulimit -v";
#endif
  File("p.csv", Portfolio(5000));
  const ProgramRun one = Cli({"batch", Path("p.csv"), "--jobs", "1"});
  ASSERT_EQ(one.exit_code, 0) << one.err;
  // Each thread's stack is as large as the stack limit, 1 GB here, so the
  // address-space limit leaves room for only so many threads: none, the
  // writer alone, or the writer and some workers.
  struct Case {
    long address_space_kb;
    std::string message;
  };
  const std::vector<Case> cases = {
      {1200000, "the rows were priced on one thread"},
      {1200000 + 1048576, "the rows were priced "},
      {1200000 + 3 * 1048576, "the rows were priced by "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.address_space_kb);
    const ProgramRun run = Shell(dir_, fmt::format("ulimit -s 1048576 && ulimit -v {} && exec "
                                                   "belvane batch p.csv --jobs 8",
                                                   c.address_space_kb));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(Has(run.err, "warning: the system refused a thread (Resource temporarily "
                             "unavailable); " + c.message))
        << run.err;
    EXPECT_TRUE(run.out == one.out) << "the same bytes as one job";
  }
  // More jobs than the machine has threads are run, and said to be more.
  const ProgramRun many = Cli({"batch", Path("p.csv"), "--jobs", "1024"});
  EXPECT_EQ(many.exit_code, 0) << many.err;
  EXPECT_TRUE(Has(many.err, "note: --jobs 1024 is more than the machine's")) << many.err;
  EXPECT_TRUE(many.out == one.out);
}

// ---- Memory on wide files ----------------------------------------------------

// A spreadsheet-width export: a few columns filled and the rest empty, the
// header's extra names `extra_name(i)`.
std::string WideFile(int columns, int rows, bool named_header) {
  const int extra = columns - 9;
  std::string text = kHeader;
  for (int i = 0; i < extra; ++i) text += named_header ? fmt::format(",X{}", i) : ",";
  text += "\n";
  const std::string empty(std::size_t(extra), ',');
  for (int i = 1; i <= rows; ++i) text += Row(i) + empty + "\n";
  return text;
}

TEST_F(BatchSafety, WideFilesRunWithinTheStatedBound) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit under ulimit -v";
#endif
  // The bound docs/cli.md states: 64 MB and 128 times the longest record;
  // besides it, 40 MB of address space for the program and its libraries.
  struct Case {
    const char *label;
    int columns;
    int rows;
    bool named_header;
  };
  const std::vector<Case> cases = {
      {"16,384 columns", 16384, 300, true},
      {"1,000,000 columns, the header's extra names empty", 1000000, 8, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const std::string text = WideFile(c.columns, c.rows, c.named_header);
    File("wide.csv", text);
    const std::size_t longest = text.find('\n') + 1;  // the header is the longest record
    const long limit_kb = long((64u << 20) + 128 * longest + (40u << 20)) / 1024;
    for (const char *format : {"csv", "json", "table"}) {
      SCOPED_TRACE(format);
      const ProgramRun run = Shell(
          dir_, fmt::format("ulimit -v {} && exec belvane batch wide.csv --jobs 1 --format {} "
                            "> /dev/null",
                            limit_kb, format));
      EXPECT_EQ(run.exit_code, 0) << run.err;
      EXPECT_TRUE(Has(run.err, fmt::format("{} rows read ({} lines), {} written", c.rows,
                                           c.rows + 1, c.rows)))
          << run.err;
    }
  }
}

}  // namespace
