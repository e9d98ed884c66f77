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

std::string Seconds(unsigned s) { return std::to_string(s) + " s"; }

enum class Exchange { Done, Gone, Failed };

// One request to the reader program and its answer: the worker's result
// in the memory file `out`, how it ended in `reply`. Gone: the program
// ended before it answered (it may be started again); Failed: `reason`
// says why. The worker writes its whole result without waiting for this
// side, so a load costs two hand-overs between processes, however large
// the shape.
Exchange Ask(ReaderProcess& process, const rp::Request& request, int input, int out, const ReaderLimits& limits,
             rp::Reply& reply, std::string& reason) {
  if (!process.Start(reason)) return Exchange::Failed;
  if (::ftruncate(out, 0) != 0 || !process.Send(request, input, out)) {
    process.Stop();
    return Exchange::Gone;
  }
  // The program itself gets a few seconds past the worker's limit.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.wallSeconds) +
                        std::chrono::seconds(10);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      process.Stop();
      reason = "the reader did not answer within " + std::to_string(limits.wallSeconds + 10) + " s";
      return Exchange::Failed;
    }
    pollfd watch{process.Socket(), POLLIN, 0};
    const int n = ::poll(&watch, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (n < 0 && errno != EINTR) {
      process.Stop();
      reason = std::string("the reader cannot be waited for (") + std::strerror(errno) + ")";
      return Exchange::Failed;
    }
    if (n <= 0) continue;
    const ssize_t got = ::recv(process.Socket(), &reply, sizeof reply, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got != static_cast<ssize_t>(sizeof reply) || reply.magic != rp::kReplyMagic) {
      process.Stop();
      return Exchange::Gone;
    }
    return Exchange::Done;
  }
}

// A read-only view of a memory file's bytes for as long as it lives.
class Mapping {
 public:
  Mapping(int fd, std::size_t size) : size_(size) {
    if (size_ > 0) {
      void* p = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd, 0);
      data_ = p == MAP_FAILED ? nullptr : static_cast<const char*>(p);
    }
  }
  ~Mapping() {
    if (data_) ::munmap(const_cast<char*>(data_), size_);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  bool ok() const { return size_ == 0 || data_; }
  std::string_view bytes() const { return data_ ? std::string_view(data_, size_) : std::string_view(); }

 private:
  const char* data_ = nullptr;
  std::size_t size_;
};

// An input stream over bytes held elsewhere (BinTools::Read reads a
// stream, and asks for its position).
class ViewBuf : public std::streambuf {
 public:
  explicit ViewBuf(std::string_view v) {
    char* p = const_cast<char*>(v.data());
    setg(p, p, p + v.size());
  }

 protected:
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
    if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
    const off_type base = dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? gptr() - eback() : egptr() - eback();
    const off_type to = base + off;
    if (to < 0 || to > egptr() - eback()) return pos_type(off_type(-1));
    setg(eback(), eback() + to, egptr());
    return pos_type(to);
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
    return seekoff(off_type(pos), std::ios_base::beg, which);
  }
};

// Has the reader program read the bytes in `input`: true with the shape
// (or the worker's reason, `ok` 0 in the head), false with the worker's end
// in words in `reason`.
bool RunReader(rp::Kind kind, int input, const ReaderLimits& limits, rp::ResultHead& head, TopoDS_Shape& shape,
               std::string& payloadReason, std::string& reason) {
  ReaderProcess& process = Reader();
  std::lock_guard<std::mutex> hold(process.lock);
  rp::Request request;
  request.kind = kind;
  request.memoryBytes = limits.memoryBytes;
  request.cpuSeconds = limits.cpuSeconds;
  request.wallMilliseconds = limits.wallSeconds * 1000u;
  Fd out(::memfd_create("vok-part-shape", MFD_CLOEXEC));
  if (out.get() < 0) {
    reason = std::string("no memory file for the reader (") + std::strerror(errno) + ")";
    return false;
  }
  rp::Reply reply;
  // A program that ended since the last load (or while this one was being
  // sent) is started again, once; its workers end with it.
  Exchange e = Exchange::Gone;
  for (int attempt = 0; attempt < 2 && e == Exchange::Gone; ++attempt)
    e = Ask(process, request, input, out.get(), limits, reply, reason);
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
  struct stat st {};
  if (::fstat(out.get(), &st) != 0) st.st_size = 0;
  const Mapping result(out.get(), static_cast<std::size_t>(st.st_size));
  const std::string_view bytes = result.bytes();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || bytes.size() < sizeof head) {
    reason = "the reader failed (exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
    return false;
  }
  std::memcpy(&head, bytes.data(), sizeof head);
  if (head.magic != rp::kResultMagic || head.length != bytes.size() - sizeof head) {
    reason = "the reader's answer is malformed";
    return false;
  }
  const std::string_view payload = bytes.substr(sizeof head);
  if (!head.ok) {
    // Open CASCADE's words, on one line of printable text, not too long.
    payloadReason.assign(payload.substr(0, 300));
    for (char& c : payloadReason)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return true;
  }
  ViewBuf buffer(payload);
  std::istream in(&buffer);
  BinTools::Read(shape, in);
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
    if (!rp::WriteAll(memory.get(), buffer, static_cast<std::size_t>(got))) {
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
  std::string why;
  if (!RunReader(step ? rp::Kind::Step : iges ? rp::Kind::Iges : rp::Kind::Brep, memory.get(), limits, head, shape,
                 why, reason))
    return false;
  if (!head.ok) {
    reason = why.empty() ? "cannot be read" : why;
    return false;
  }
  // The worker's shape, checked against what the worker counted in it.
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
