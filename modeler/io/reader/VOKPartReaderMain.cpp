// vokpartreader: reads STEP, IGES and BREP files for the part modeler in
// processes of their own, so that a damaged file that crashes Open CASCADE's
// readers, loops in them or exhausts memory ends a worker, never the
// program that loads it. Started by the modeler (see VOKPrtReaderProtocol.h);
// not meant to be run by hand.
//
// The program is single-threaded and forks one worker per file: fork is
// sound here because no other thread exists whose locks the worker could
// inherit, and the worker starts from the program's pristine, initialised
// state, without paying for loading Open CASCADE again.
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BinTools.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Reader.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <STEPControl_Controller.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <Standard_OutOfMemory.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Shape.hxx>
#include <XSControl_WorkSession.hxx>

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <ctime>
#include <new>
#include <ostream>

#include <ext/stdio_filebuf.h>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "VOKPrtReaderProtocol.h"

namespace {

namespace rp = vok::modeler::reader;

constexpr int kSocket = 3;

// The worker's end of the pipe on which it says that its result is whole,
// so that the program answers without waiting for the worker's address
// space to be torn down.
int g_done = -1;

[[noreturn]] void Finish(bool written) {
  if (written && g_done >= 0) {
    const char byte = 1;
    if (::write(g_done, &byte, 1) != 1) ::_exit(1);
  }
  ::_exit(written ? 0 : 1);
}

// Writes a reason as the result (ok 0).
[[noreturn]] void Refuse(int out, const std::string& reason) {
  rp::ResultHead head;
  head.length = reason.size();
  Finish(rp::WriteAll(out, &head, sizeof head) && rp::WriteAll(out, reason.data(), reason.size()));
}

// Writes the shape straight to the result's file after the room for its
// head, then the head: no copy of the shape's bytes is made in memory.
[[noreturn]] void AnswerShape(int out, const TopoDS_Shape& shape) {
  rp::ResultHead head;
  head.ok = 1;
  TopTools_IndexedMapOfShape faces, edges, solids;
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  TopExp::MapShapes(shape, TopAbs_EDGE, edges);
  TopExp::MapShapes(shape, TopAbs_SOLID, solids);
  head.faces = static_cast<std::uint64_t>(faces.Extent());
  head.edges = static_cast<std::uint64_t>(edges.Extent());
  head.solids = static_cast<std::uint64_t>(solids.Extent());
  const int copy = ::dup(out);  // the buffer closes its descriptor
  if (copy < 0 || ::lseek(copy, static_cast<off_t>(sizeof head), SEEK_SET) < 0) ::_exit(1);
  {
    __gnu_cxx::stdio_filebuf<char> buffer(copy, std::ios::out | std::ios::binary, std::size_t{1} << 20);
    std::ostream stream(&buffer);
    BinTools::Write(shape, stream);
    stream.flush();
    if (!stream) ::_exit(1);
  }
  const off_t end = ::lseek(out, 0, SEEK_END);
  if (end < static_cast<off_t>(sizeof head)) ::_exit(1);
  head.length = static_cast<std::uint64_t>(end) - sizeof head;
  Finish(::pwrite(out, &head, sizeof head, 0) == static_cast<ssize_t>(sizeof head));
}

const char* StatusName(IFSelect_ReturnStatus s) {
  switch (s) {
    case IFSelect_RetVoid: return "IFSelect_RetVoid";
    case IFSelect_RetDone: return "IFSelect_RetDone";
    case IFSelect_RetError: return "IFSelect_RetError";
    case IFSelect_RetFail: return "IFSelect_RetFail";
    case IFSelect_RetStop: return "IFSelect_RetStop";
  }
  return "unknown status";
}

// Reads the file at `path` as `kind`; false with the reason otherwise.
bool Read(rp::Kind kind, const char* path, TopoDS_Shape& shape, std::string& reason) {
  if (kind == rp::Kind::Brep) {
    BRep_Builder builder;
    if (!BRepTools::Read(shape, path, builder) || shape.IsNull()) {
      reason = "not a BREP file, or truncated";
      return false;
    }
    return true;
  }
  if (kind == rp::Kind::Step) {
    STEPControl_Reader reader;
    const IFSelect_ReturnStatus s = reader.ReadFile(path);
    if (s != IFSelect_RetDone) {
      reason = std::string("not a STEP file, or truncated (") + StatusName(s) + ")";
      return false;
    }
    if (reader.NbRootsForTransfer() == 0 || reader.TransferRoots() == 0 || reader.NbShapes() == 0) {
      reason = "no shape in it";
      return false;
    }
    shape = reader.OneShape();
    return true;
  }
  IGESControl_Reader reader;
  const IFSelect_ReturnStatus s = reader.ReadFile(path);
  if (s != IFSelect_RetDone) {
    reason = std::string("not an IGES file, or truncated (") + StatusName(s) + ")";
    return false;
  }
  if (reader.TransferRoots() == 0 || reader.NbShapes() == 0) {
    reason = "no shape in it";
    return false;
  }
  shape = reader.OneShape();
  return true;
}

// The address space mapped now, in bytes (0 when unknown).
std::uint64_t Mapped() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long long pages = 0;
  const bool ok = std::fscanf(f, "%llu", &pages) == 1;
  std::fclose(f);
  return ok ? pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

[[noreturn]] void Work(const rp::Request& request, int input, int out, pid_t program) {
  // The worker ends with the program (single-threaded, so its only thread's
  // end is the program's end); a program already gone is seen at once.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != program) ::_exit(1);
  ::signal(SIGPIPE, SIG_IGN);
  // The memory limit is what the worker may add to what the program maps.
  const std::uint64_t room = Mapped() + request.memoryBytes;
  struct rlimit memory {
    static_cast<rlim_t>(room), static_cast<rlim_t>(room)
  };
  // SIGXCPU at the limit, SIGKILL a second later should it be caught.
  struct rlimit cpu {
    static_cast<rlim_t>(request.cpuSeconds), static_cast<rlim_t>(request.cpuSeconds) + 1
  };
  // A worker that a damaged file crashes leaves no core file behind; its
  // result is no larger than its memory.
  struct rlimit core {
    0, 0
  };
  struct rlimit written {
    static_cast<rlim_t>(request.memoryBytes), static_cast<rlim_t>(request.memoryBytes)
  };
  ::lseek(out, 0, SEEK_SET);
  if (::setrlimit(RLIMIT_AS, &memory) != 0 || ::setrlimit(RLIMIT_CPU, &cpu) != 0 ||
      ::setrlimit(RLIMIT_CORE, &core) != 0 || ::setrlimit(RLIMIT_FSIZE, &written) != 0)
    Refuse(out, "the reader could not set its limits");
  const std::string path = "/proc/self/fd/" + std::to_string(input);
  try {
    TopoDS_Shape shape;
    std::string reason;
    if (!Read(request.kind, path.c_str(), shape, reason)) Refuse(out, reason);
    if (shape.IsNull()) Refuse(out, "no shape in it");
    AnswerShape(out, shape);
  } catch (const Standard_OutOfMemory&) {
    ::_exit(rp::kExitOutOfMemory);
  } catch (const std::bad_alloc&) {
    ::_exit(rp::kExitOutOfMemory);
  } catch (const Standard_Failure& e) {
    const char* what = e.GetMessageString();
    Refuse(out, std::string("Open CASCADE failed: ") + e.DynamicType()->Name() +
                    (what && *what ? std::string(": ") + what : ""));
  } catch (...) {
    Refuse(out, "the reader failed");
  }
}

void OnChild(int) {}

// Forks the worker for one request and waits for it, at most the request's
// wall-clock time. SIGCHLD stays blocked but inside ppoll, so that the
// worker's end wakes the wait without a race; the wait also watches the
// socket, and a modeler that is gone takes its worker with it.
rp::Reply Serve(const rp::Request& request, int input, int out, pid_t& exiting) {
  rp::Reply reply;
  const pid_t program = ::getpid();
  int done[2];
  if (::pipe2(done, O_CLOEXEC) != 0) {
    reply.forkErrno = errno;
    ::close(input);
    ::close(out);
    return reply;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    reply.forkErrno = errno;
    ::close(input);
    ::close(out);
    ::close(done[0]);
    ::close(done[1]);
    return reply;
  }
  if (pid == 0) {
    ::close(kSocket);
    ::close(done[0]);
    g_done = done[1];
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGCHLD, SIG_DFL);
    Work(request, input, out, program);
  }
  ::close(input);
  ::close(out);
  ::close(done[1]);
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  const long long limit = request.wallMilliseconds;
  sigset_t open;
  sigemptyset(&open);
  int status = 0;
  bool watchDone = true;
  for (;;) {
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long long spent = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000LL;
    if (spent >= limit) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      reply.timedOut = 1;
      break;
    }
    const long long wait = limit - spent;
    timespec ts{static_cast<time_t>(wait / 1000), static_cast<long>((wait % 1000) * 1000000)};
    pollfd watch[2] = {{kSocket, POLLIN, 0}, {done[0], static_cast<short>(watchDone ? POLLIN : 0), 0}};
    const int n = ::ppoll(watch, 2, &ts, &open);
    if (n <= 0) continue;
    if (watch[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      char byte = 0;
      if (::read(done[0], &byte, 1) == 1) {
        // The result is whole: the worker is exiting; it is reaped after
        // the answer.
        status = 0;
        exiting = pid;
        break;
      }
      watchDone = false;  // it ended without saying so: its status tells
    }
    if (watch[0].revents & (POLLHUP | POLLERR)) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ::_exit(0);
    }
    if (watch[0].revents & POLLIN) {
      // Readable without a hang-up: a request out of turn, or the end.
      char peek;
      if (::recv(kSocket, &peek, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ::_exit(0);
      }
      ::ppoll(nullptr, 0, &ts, &open);  // only the worker's end or the limit now
    }
  }
  ::close(done[0]);
  reply.waitStatus = status;
  return reply;
}

}  // namespace

int main() {
  // Nothing of the starting program stays open here but the socket.
  ::closefrom(kSocket + 1);
  ::signal(SIGPIPE, SIG_IGN);
  sigset_t chld;
  sigemptyset(&chld);
  sigaddset(&chld, SIGCHLD);
  ::sigprocmask(SIG_BLOCK, &chld, nullptr);
  struct sigaction onChild {};
  onChild.sa_handler = OnChild;
  ::sigaction(SIGCHLD, &onChild, nullptr);
  // Initialised once here, so that every worker starts with it done.
  try {
    Message::DefaultMessenger()->ChangePrinters().Clear();
    STEPControl_Controller::Init();
    IGESControl_Controller::Init();
    // A STEP file without data, read once: the parser's tables are made on
    // the first read, and each worker would make them again.
    static const char kEmptyStep[] =
        "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('','',(''),(''),'','','');\n"
        "FILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\nENDSEC;\nDATA;\nENDSEC;\nEND-ISO-10303-21;\n";
    const int warm = ::memfd_create("vok-warm-up", MFD_CLOEXEC);
    if (warm >= 0 && rp::WriteAll(warm, kEmptyStep, sizeof kEmptyStep - 1)) {
      STEPControl_Reader step;
      step.ReadFile(("/proc/self/fd/" + std::to_string(warm)).c_str());
    }
    if (warm >= 0) ::close(warm);
    // Likewise an IGES file of one point, read and transferred.
    static const char kPointIges[] =
        "                                                                        S0000001\n"
        ",,4Hvoke,10Hpoint.iges,4Hvoke,4Hvoke,32,308,15,308,15,,1.,2,2HMM,1,0.01,G0000001\n"
        "15H20270101.000000,5E-08,0.,4Hroot,,11,0,15H20270101.000000,;           G0000002\n"
        "     116       1       0       0       0       0       0       000000000D0000001\n"
        "     116       0       0       1       0                               0D0000002\n"
        "116,0.,0.,0.,0;                                                  0000001P0000001\n"
        "S      1G      2D      2P      1                                        T0000001\n";
    const int point = ::memfd_create("vok-warm-up", MFD_CLOEXEC);
    if (point >= 0 && rp::WriteAll(point, kPointIges, sizeof kPointIges - 1)) {
      IGESControl_Reader iges;
      if (iges.ReadFile(("/proc/self/fd/" + std::to_string(point)).c_str()) == IFSelect_RetDone) iges.TransferRoots();
    }
    if (point >= 0) ::close(point);
  } catch (...) {
    return 1;
  }
  for (;;) {
    rp::Request request;
    iovec io{&request, sizeof request};
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))];
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t got = ::recvmsg(kSocket, &msg, MSG_CMSG_CLOEXEC);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return 0;  // the modeler's end is closed
    int fds[2] = {-1, -1};
    int nfds = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
        nfds = static_cast<int>((c->cmsg_len - CMSG_LEN(0)) / sizeof(int));
        std::memcpy(fds, CMSG_DATA(c), sizeof(int) * static_cast<std::size_t>(std::min(nfds, 2)));
      }
    rp::Reply reply;
    pid_t exiting = -1;
    if (got != static_cast<ssize_t>(sizeof request) || request.magic != rp::kRequestMagic || nfds != 2 ||
        (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) {
      for (int i = 0; i < std::min(nfds, 2); ++i) ::close(fds[i]);
      reply.forkErrno = EINVAL;
    } else {
      reply = Serve(request, fds[0], fds[1], exiting);
    }
    if (::send(kSocket, &reply, sizeof reply, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof reply)) return 0;
    if (exiting > 0) {
      int status = 0;
      ::waitpid(exiting, &status, 0);
    }
  }
}
