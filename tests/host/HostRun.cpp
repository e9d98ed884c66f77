/*
 * Runs a program to its end in a forked child whose output and error go to files in a temporary
 * folder, then returns both texts with the exit status. Its input is /dev/null, a file, or a pipe
 * fed by a second child. Because output goes to files, the parent can simply wait: the program
 * cannot block on a full pipe that nobody reads.
 */
#include "HostRun.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace vok::test {

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
  TempFolder capture;
  std::string outFile = capture.path() + "/out", errFile = capture.path() + "/err", inFile = "/dev/null";
  int pipeEnds[2] = {-1, -1};
  pid_t feeder = -1;
  if (options.input && options.inputThroughPipe) {
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return {};
    feeder = ::fork();
    if (feeder == 0) {
      // Its own process, so that the program closing its end early (a
      // refused input) ends the feeder with SIGPIPE, not the test.
      ::close(pipeEnds[0]);
      const char* p = options.input;
      for (std::size_t left = std::strlen(p); left > 0;) {
        const ssize_t n = ::write(pipeEnds[1], p, left);
        if (n <= 0) ::_exit(1);
        p += n;
        left -= static_cast<std::size_t>(n);
      }
      ::_exit(0);
    }
  } else if (options.input) {
    inFile = capture.path() + "/in";
    WriteText(inFile, options.input);
  }
  const std::string& cwd = options.cwd;
  ProgramRun run;
  pid_t pid = ::fork();
  if (pid == 0) {
    int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = pipeEnds[0] >= 0 ? pipeEnds[0] : ::open(inFile.c_str(), O_RDONLY);
    // dup2 clears close-on-exec, so descriptor 0 survives execv while the pipe's original ends
    // close there.
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
    if (options.addressSpace) {
      rlimit limit{static_cast<rlim_t>(options.addressSpace), static_cast<rlim_t>(options.addressSpace)};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    }
    // Standard output and error are files too, so this limit also bounds the captured report.
    if (options.fileSize) {
      rlimit limit{static_cast<rlim_t>(options.fileSize), static_cast<rlim_t>(options.fileSize)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    // A relative program path is looked up from cwd, since execv comes after this.
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::unsetenv("VOK_MODULE_PATH");
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  // Must precede the waits: a write end kept here would hide the end of input from the program,
  // and a read end would keep the feeder from getting SIGPIPE.
  for (int& end : pipeEnds)
    if (end >= 0) ::close(end);
  int status = 0;
  // Death by SIGKILL (9) gives 137; a failed fork leaves -1.
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid)
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (feeder > 0) ::waitpid(feeder, nullptr, 0);
  run.out = ReadText(outFile);
  run.err = ReadText(errFile);
  return run;
}

// A file that cannot be opened reads as empty text.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "vok-host-XXXXXX").string();
  // mkdtemp fills in the X's in place; on failure path_ stays empty and the destructor removes
  // nothing.
  if (::mkdtemp(pattern.data())) path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  if (!path_.empty()) fs::remove_all(path_, ignored);
}

}  // namespace vok::test
