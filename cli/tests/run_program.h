// Running a program for the end-to-end tests: no shell, standard input from
// a file, standard output and error captured.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
  int exit_code = -1;  // -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs `program` with `args`; standard input comes from `stdin_path` (or
// /dev/null when empty).
ProgramRun RunProgram(const std::string &program, const std::vector<std::string> &args,
                      const std::string &stdin_path = "");

// A fresh directory for one test's files.
std::string MakeTempDir();

std::string ReadFileText(const std::string &path);
void WriteFileText(const std::string &path, const std::string &text);
