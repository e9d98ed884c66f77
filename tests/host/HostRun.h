#pragma once
// Runs the host program as a child process and collects what it wrote.
#include <string>
#include <vector>

namespace vok::test {

struct ProgramRun {
  int exit = -1;  // the exit status; 128 + signal when killed by one
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string cwd;              // the folder it runs in (empty: the current one)
  const char* input = nullptr;  // its standard input (null: /dev/null)
  long addressSpace = 0;        // a limit on its address space in bytes (0: none)
  long fileSize = 0;            // a limit on the size of each file it writes, in bytes (0: none)
  // The input comes through a pipe (fed by a process of its own, which
  // stops when the program closes its end) rather than from a file.
  bool inputThroughPipe = false;
};

// Runs `program` with `args`, with VOK_MODULE_PATH removed from its environment.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& options);
inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::string& cwd = {}) {
  return RunProgram(program, args, RunOptions{cwd});
}

std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);

// A new empty folder, removed with its content at the end of the scope.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace vok::test
