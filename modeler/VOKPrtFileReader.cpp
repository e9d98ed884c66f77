#include "VOKPrtFileReader.h"

#include <BinTools.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string_view>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "reader/VOKPrtReaderProtocol.h"

extern char** environ;

namespace vok::modeler {

namespace {

namespace rp = reader;

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// --- Truncation ----------------------------------------------------------------------

std::string_view TrimEnd(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n' ||
                        s.back() == '\0' || s.back() == '\x1a'))
    s.remove_suffix(1);
  return s;
}

// Calls `line` for each line, without its line end.
template <class F>
void Lines(std::string_view s, F&& line) {
  while (!s.empty()) {
    const std::size_t end = s.find('\n');
    std::string_view l = s.substr(0, end);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    line(l);
    if (end == std::string_view::npos) break;
    s.remove_prefix(end + 1);
  }
}

// A STEP file ends with its END-ISO-10303-21; (part 21's closing keyword).
bool StepComplete(std::string_view bytes, std::string& reason) {
  static constexpr std::string_view kEnd = "END-ISO-10303-21;";
  const std::string_view t = TrimEnd(bytes);
  if (t.size() < kEnd.size() || t.substr(t.size() - kEnd.size()) != kEnd) {
    reason = "not a STEP file, or truncated (it does not end with END-ISO-10303-21;)";
    return false;
  }
  return true;
}

// An IGES file ends with its terminate section, one line with T in column 73
// whose first 32 columns count the lines of the start, global, directory and
// parameter sections (S, G, D, P in column 73): each count must hold.
bool IgesComplete(std::string_view bytes, std::string& reason) {
  std::uint64_t counts[4] = {0, 0, 0, 0};
  std::string_view last;
  static constexpr std::string_view kSections = "SGDP";
  Lines(TrimEnd(bytes), [&](std::string_view l) {
    if (l.size() < 73) return;
    last = l;
    if (const std::size_t at = kSections.find(l[72]); at != std::string_view::npos) ++counts[at];
  });
  auto fail = [&](const std::string& what) {
    reason = "not an IGES file, or truncated (" + what + ")";
    return false;
  };
  if (last.empty() || last[72] != 'T' || TrimEnd(bytes).substr(TrimEnd(bytes).size() - last.size()) != last)
    return fail("no terminate section at its end");
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string_view field = last.substr(i * 8, 8);
    if (field[0] != kSections[i]) return fail("a malformed terminate section");
    std::uint64_t n = 0;
    bool digits = false;
    for (char c : field.substr(1)) {
      if (c == ' ') continue;
      if (c < '0' || c > '9') return fail("a malformed terminate section");
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
      digits = true;
    }
    if (!digits || n != counts[i])
      return fail(std::string(1, kSections[i]) + " section of " + std::to_string(counts[i]) + " lines where " +
                  std::to_string(n) + " are announced");
  }
  return true;
}

// A text BREP file announces its count of shapes ("TShapes N"); each ends
// with a line ending in '*', and the root shape's line follows the last.
bool BrepComplete(std::string_view bytes, std::string& reason) {
  std::uint64_t announced = 0, ended = 0;
  bool inShapes = false, rootSeen = false;
  Lines(bytes, [&](std::string_view l) {
    if (!inShapes) {
      if (l.substr(0, 8) == "TShapes ") {
        inShapes = true;
        for (char c : l.substr(8))
          if (c >= '0' && c <= '9') announced = announced * 10 + static_cast<std::uint64_t>(c - '0');
          else break;
      }
      return;
    }
    const std::string_view t = TrimEnd(l);
    if (!t.empty() && t.back() == '*')
      ++ended;
    else if (!t.empty() && ended == announced)
      rootSeen = true;
  });
  if (!inShapes || announced == 0 || ended < announced || !rootSeen) {
    reason = inShapes && announced > 0 ? "not a BREP file, or truncated (" + std::to_string(std::min(ended, announced)) +
                                             " of its " + std::to_string(announced) + " shapes)"
                                       : "not a BREP file, or truncated";
    return false;
  }
  return true;
}

// --- The reader program ------------------------------------------------------------

// The program beside this library (the build tree keeps programs and
// libraries in one folder) or in the installed tree's program folder
// (VOK_READER_FROM_LIBDIR: the relative path from the library folder).
std::string ReaderProgram() {
  Dl_info info{};
  if (!::dladdr(reinterpret_cast<void*>(&ReadShapeFile), &info) || !info.dli_fname) return "vokpartreader";
  const std::filesystem::path here = std::filesystem::path(info.dli_fname).parent_path();
  const std::filesystem::path beside = here / "vokpartreader";
  if (::access(beside.c_str(), X_OK) == 0) return beside.string();
  return (here / VOK_READER_FROM_LIBDIR / "vokpartreader").lexically_normal().string();
}

std::string SignalText(int sig) {
  const char* d = ::sigdescr_np(sig);
  return "signal " + std::to_string(sig) + (d ? std::string(" (") + d + ")" : std::string());
}

// The reader program, started on the first load and kept for the next ones.
// Loads take turns: one request at a time.
class ReaderProcess {
 public:
  ~ReaderProcess() { Stop(); }

  std::mutex lock;

  // Ensures the program runs; false, with the reason, when it cannot start.
  bool Start(std::string& reason) {
    if (pid_ > 0) return true;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
      reason = std::string("the reader cannot be started (") + std::strerror(errno) + ")";
      return false;
    }
    const std::string program = ReaderProgram();
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // Open CASCADE's chatter goes nowhere; the socket is its descriptor 3.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
    // No blocked or ignored signal of this process reaches the reader.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(pair[1]);
    if (error != 0) {
      ::close(pair[0]);
      reason = "the reader " + program + " cannot be started (" + std::strerror(error) + ")";
      return false;
    }
    pid_ = pid;
    socket_ = pair[0];
    return true;
  }

  // Ends the program (its end of the socket closes) and waits for it.
  void Stop() {
    if (pid_ <= 0) return;
    ::close(socket_);
    socket_ = -1;
    int status = 0;
    for (int i = 0; i < 200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) ::usleep(5000);
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }

  // Sends the request with its two descriptors; false when the program is gone.
  bool Send(const rp::Request& request, int input, int out) {
    iovec io{const_cast<rp::Request*>(&request), sizeof request};
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(2 * sizeof(int));
    const int fds[2] = {input, out};
    std::memcpy(CMSG_DATA(c), fds, sizeof fds);
    ssize_t sent;
    do sent = ::sendmsg(socket_, &msg, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(sizeof request);
  }

  int Socket() const { return socket_; }

 private:
  pid_t pid_ = -1;
  int socket_ = -1;
};

ReaderProcess& Reader() {
  static ReaderProcess process;
  return process;
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

std::string Seconds(unsigned s) { return std::to_string(s) + " s"; }

enum class Exchange { Done, Gone, Failed };

// One request to the reader program and its answer: the worker's bytes in
// `bytes`, how it ended in `reply`. Gone: the program ended before it
// answered (it may be started again); Failed: `reason` says why.
Exchange Ask(ReaderProcess& process, const rp::Request& request, int input, const ReaderLimits& limits,
             std::string& bytes, rp::Reply& reply, std::string& reason) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    reason = std::string("no pipe for the reader (") + std::strerror(errno) + ")";
    return Exchange::Failed;
  }
  Fd in(pipeFds[0]), out(pipeFds[1]);
  if (!process.Start(reason)) return Exchange::Failed;
  if (!process.Send(request, input, out.get())) {
    process.Stop();
    return Exchange::Gone;
  }
  out.Reset();
  // The worker's result is read as it comes (a pipe holds little), until
  // its end; the program's reply tells how the worker ended. The program
  // itself gets a few seconds past the worker's limit.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.wallSeconds) +
                        std::chrono::seconds(10);
  bool replied = false, ended = false;
  char buffer[1 << 16];
  while (!replied || !ended) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      process.Stop();
      reason = "the reader did not answer within " + std::to_string(limits.wallSeconds + 10) + " s";
      return Exchange::Failed;
    }
    pollfd fds[2] = {{in.get(), static_cast<short>(ended ? 0 : POLLIN), 0},
                     {process.Socket(), static_cast<short>(replied ? 0 : POLLIN), 0}};
    const int n = ::poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (n < 0 && errno != EINTR) {
      process.Stop();
      reason = std::string("the reader cannot be waited for (") + std::strerror(errno) + ")";
      return Exchange::Failed;
    }
    if (n <= 0) continue;
    if (!ended && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
        ended = true;
      } else if (got > 0) {
        if (bytes.size() + static_cast<std::size_t>(got) > limits.memoryBytes + sizeof(rp::ResultHead)) {
          process.Stop();
          reason = "the reader's answer is larger than its memory limit";
          return Exchange::Failed;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
      }
    }
    if (!replied && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t got = ::recv(process.Socket(), &reply, sizeof reply, MSG_DONTWAIT);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got != static_cast<ssize_t>(sizeof reply) || reply.magic != rp::kReplyMagic) {
        process.Stop();
        return Exchange::Gone;
      }
      replied = true;
    }
  }
  return Exchange::Done;
}

// Has the reader program read the bytes in `input`: the worker's result
// head and payload, or the worker's end in words in `reason`.
bool RunReader(rp::Kind kind, int input, const ReaderLimits& limits, rp::ResultHead& head, std::string& payload,
               std::string& reason) {
  ReaderProcess& process = Reader();
  std::lock_guard<std::mutex> hold(process.lock);
  rp::Request request;
  request.kind = kind;
  request.memoryBytes = limits.memoryBytes;
  request.cpuSeconds = limits.cpuSeconds;
  request.wallMilliseconds = limits.wallSeconds * 1000u;
  std::string bytes;
  rp::Reply reply;
  // A program that ended since the last load (or while this one was being
  // sent) is started again, once; its workers end with it.
  Exchange e = Exchange::Gone;
  for (int attempt = 0; attempt < 2 && e == Exchange::Gone; ++attempt) {
    bytes.clear();
    e = Ask(process, request, input, limits, bytes, reply, reason);
  }
  if (e == Exchange::Failed) return false;
  if (e == Exchange::Gone) {
    reason = "the reader stopped before it answered";
    return false;
  }
  const int status = reply.waitStatus;
  if (reply.forkErrno != 0) {
    reason = std::string("the reader cannot start a worker (") + std::strerror(reply.forkErrno) + ")";
    return false;
  }
  if (reply.timedOut) {
    reason = "the reader ran past its time limit of " + Seconds(limits.wallSeconds);
    return false;
  }
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    reason = sig == SIGXCPU ? "the reader ran past its CPU-time limit of " + Seconds(limits.cpuSeconds)
                            : "the reader was killed by " + SignalText(sig);
    return false;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == rp::kExitOutOfMemory) {
    reason = "the reader ran out of its memory limit of " + std::to_string(limits.memoryBytes >> 20) + " MiB";
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || bytes.size() < sizeof head) {
    reason = "the reader failed (exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
    return false;
  }
  std::memcpy(&head, bytes.data(), sizeof head);
  if (head.magic != rp::kResultMagic || head.length != bytes.size() - sizeof head) {
    reason = "the reader's answer is malformed";
    return false;
  }
  payload.assign(bytes, sizeof head, std::string::npos);
  return true;
}

}  // namespace

bool ReadShapeFile(const std::string& file, std::uint64_t maxBytes, const ReaderLimits& limits, TopoDS_Shape& shape,
                   std::string& reason) {
  const std::string ext = Lower(std::filesystem::path(file).extension().string());
  const bool step = ext == ".step" || ext == ".stp", iges = ext == ".iges" || ext == ".igs", brep = ext == ".brep";
  if (!step && !iges && !brep) {
    reason = "not a .step, .stp, .iges, .igs or .brep file";
    return false;
  }
  // Opened once; what is read is what is counted and what the reader gets.
  // O_NONBLOCK: a FIFO under the name does not hold the open.
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) {
    reason = errno == ENOENT || errno == ENOTDIR ? "no such file" : "cannot be read";
    return false;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    reason = "cannot be read";
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    reason = "a folder, not a file";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    reason = "cannot be read";
    return false;
  }
  // The bytes go to a memory file as they are read (the reader's input),
  // and the checks read them there, so that the file is held once.
  Fd memory(::memfd_create("vok-part-file", MFD_CLOEXEC));
  if (memory.get() < 0) {
    reason = std::string("cannot be handed to the reader (") + std::strerror(errno) + ")";
    return false;
  }
  std::uint64_t total = 0;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      reason = "cannot be read";
      return false;
    }
    if (got == 0) break;
    if (total + static_cast<std::uint64_t>(got) > maxBytes) {
      reason = "larger than the load limit of " + std::to_string(maxBytes) + " bytes (--max-load-bytes)";
      return false;
    }
    if (!WriteAll(memory.get(), buffer, static_cast<std::size_t>(got))) {
      reason = std::string("cannot be handed to the reader (") + std::strerror(errno) + ")";
      return false;
    }
    total += static_cast<std::uint64_t>(got);
  }
  fd.Reset();
  if (total == 0) {
    reason = "empty file";
    return false;
  }
  void* mapped = ::mmap(nullptr, static_cast<std::size_t>(total), PROT_READ, MAP_SHARED, memory.get(), 0);
  if (mapped == MAP_FAILED) {
    reason = std::string("cannot be handed to the reader (") + std::strerror(errno) + ")";
    return false;
  }
  const std::string_view bytes(static_cast<const char*>(mapped), static_cast<std::size_t>(total));
  const bool whole = step ? StepComplete(bytes, reason) : iges ? IgesComplete(bytes, reason) : BrepComplete(bytes, reason);
  ::munmap(mapped, static_cast<std::size_t>(total));
  if (!whole) return false;
  rp::ResultHead head;
  std::string payload;
  if (!RunReader(step ? rp::Kind::Step : iges ? rp::Kind::Iges : rp::Kind::Brep, memory.get(), limits, head, payload,
                 reason))
    return false;
  if (!head.ok) {
    reason = payload.empty() ? "cannot be read" : payload;
    return false;
  }
  // The worker's shape, checked against what the worker counted in it.
  std::istringstream in(payload);
  BinTools::Read(shape, in);
  TopTools_IndexedMapOfShape faces, edges, solids;
  if (!shape.IsNull()) {
    TopExp::MapShapes(shape, TopAbs_FACE, faces);
    TopExp::MapShapes(shape, TopAbs_EDGE, edges);
    TopExp::MapShapes(shape, TopAbs_SOLID, solids);
  }
  if (shape.IsNull() || static_cast<std::uint64_t>(faces.Extent()) != head.faces ||
      static_cast<std::uint64_t>(edges.Extent()) != head.edges ||
      static_cast<std::uint64_t>(solids.Extent()) != head.solids) {
    shape.Nullify();
    reason = "the reader's shape did not come through whole";
    return false;
  }
  if (faces.Extent() == 0) {
    reason = "no face in it";
    return false;
  }
  return true;
}

}  // namespace vok::modeler
