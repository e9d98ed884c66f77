#pragma once
// What the modeler and its file reader program (vokpartreader) say to each
// other. The program is started once per process that loads files; it waits
// on a datagram socket (its descriptor 3) for requests, each carrying two
// descriptors: the file's bytes (a memory file the modeler filled) and an
// empty memory file for the result. For each request it forks a worker that
// sets its limits, reads the bytes, writes one ResultHead and its payload to
// the result's file from its start and exits; the program answers the
// request with a Reply once the worker has ended (or has been killed at the
// request's wall-clock limit), and only then does the modeler read it.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace vok::modeler::reader {

inline constexpr std::uint32_t kRequestMagic = 0x564f4b51;  // "VOKQ"
inline constexpr std::uint32_t kReplyMagic = 0x564f4b41;    // "VOKA"
inline constexpr std::uint32_t kResultMagic = 0x564f4b53;   // "VOKS"

enum class Kind : std::uint32_t { Step = 1, Iges = 2, Brep = 3 };

struct Request {
  std::uint32_t magic = kRequestMagic;
  Kind kind = Kind::Step;
  std::uint64_t memoryBytes = 0;  // the worker's address space (RLIMIT_AS)
  std::uint32_t cpuSeconds = 0;   // the worker's CPU time (RLIMIT_CPU): SIGXCPU past it
  std::uint32_t wallMilliseconds = 0;
};

struct Reply {
  std::uint32_t magic = kReplyMagic;
  std::int32_t waitStatus = 0;  // as waitpid gives it
  std::uint32_t timedOut = 0;   // 1: killed at the wall-clock limit
  std::int32_t forkErrno = 0;   // not 0: no worker was made
};

// ok 1: payload is the shape in OCCT's binary BREP form (BinTools::Write),
// with its counts; ok 0: payload is the reason, in a few words.
struct ResultHead {
  std::uint32_t magic = kResultMagic;
  std::uint32_t ok = 0;
  std::uint64_t faces = 0, edges = 0, solids = 0;
  std::uint64_t length = 0;
};

// A worker's exit status when an allocation failed under its memory limit.
inline constexpr int kExitOutOfMemory = 3;

// Writes all `n` bytes to `fd`, again after a signal; false when it cannot.
inline bool WriteAll(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace vok::modeler::reader
