#include "VOKOutputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace vok {

namespace {

// The uncommitted temporary files, for DiscardAtExit (which may not
// allocate): a few slots, as many as one run has outputs open at once.
constexpr int kSlots = 4;
char g_pending[kSlots][PATH_MAX + 1];
volatile std::sig_atomic_t g_hasPending[kSlots] = {};

int SetPending(const std::string& path) {
  if (path.size() > PATH_MAX) return -1;
  for (int slot = 0; slot < kSlots; ++slot)
    if (!g_hasPending[slot]) {
      std::memcpy(g_pending[slot], path.c_str(), path.size() + 1);
      g_hasPending[slot] = 1;
      return slot;
    }
  return -1;
}

void ClearPending(int& slot) {
  if (slot >= 0) g_hasPending[slot] = 0;
  slot = -1;
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Reason(int error) { return std::strerror(error ? error : EIO); }

}  // namespace

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Fail(int why, std::string& error) {
  error = Reason(why);
  return false;
}

bool OutputFile::Open(const std::string& name, const Refused& refused, std::string& error) {
  Discard();
  where_.clear();
  existed_ = false;
  if (name == "-") {
    if (refused.standardOutput) {
      error = "the standard output carries the run's report";
      return false;
    }
    stream_ = stdout;
    standardOutput_ = true;
    return true;
  }
  // A symbolic link stands for its target: the link stays, the target is
  // replaced (in the target's folder, where the rename must happen).
  std::string target = name;
  struct stat st {};
  if (::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char* real = ::realpath(name.c_str(), nullptr);
    if (!real) return Fail(errno, error);
    target = real;
    std::free(real);
  }
  mode_t mode = 0;
  if (::stat(target.c_str(), &st) == 0) {
    if (refused.scenario && st.st_dev == refused.scenario->device && st.st_ino == refused.scenario->inode) {
      error = "it is the scenario itself";
      return false;
    }
    if (S_ISDIR(st.st_mode)) return Fail(EISDIR, error);
    if (!S_ISREG(st.st_mode)) {
      // A device or a pipe is written in place. Not blocking on a pipe
      // nobody reads: that is an error (ENXIO) rather than a hang.
      int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
      if (fd < 0) return Fail(errno, error);
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      stream_ = ::fdopen(fd, "w");
      if (!stream_) {
        int why = errno;
        ::close(fd);
        return Fail(why, error);
      }
      return true;
    }
    existed_ = true;
    identity_ = FileIdentity{st.st_dev, st.st_ino};
    // Replaced only if it could have been written.
    if (::access(target.c_str(), W_OK) != 0) return Fail(errno, error);
    mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return Fail(errno, error);
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  // Two outputs of one run may not share a file: the second would replace
  // the first. A file that does not exist yet is told by its folder's
  // canonical path and its name.
  char* folder = ::realpath(FolderOf(target).c_str(), nullptr);
  if (!folder) return Fail(errno, error);
  where_ = std::string(folder) + "/" + BaseOf(target);
  std::free(folder);
  if (const OutputFile* other = refused.other) {
    const bool same = other->where_ == where_ ||
                      (existed_ && other->existed_ && other->identity_.device == identity_.device &&
                       other->identity_.inode == identity_.inode);
    if (same && !other->where_.empty()) {
      where_.clear();
      error = std::string("it is also ") + refused.otherRole + "'s file";
      return false;
    }
  }
  std::string temporary = FolderOf(target) + "/.vok-output-XXXXXX";
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    where_.clear();
    return Fail(errno, error);
  }
  pendingSlot_ = SetPending(temporary);
  if (::fchmod(fd, mode) != 0 || !(stream_ = ::fdopen(fd, "w"))) {
    int why = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    ClearPending(pendingSlot_);
    where_.clear();
    return Fail(why, error);
  }
  target_ = std::move(target);
  temporary_ = std::move(temporary);
  return true;
}

bool OutputFile::WriteNow(std::string_view bytes, std::string& error) {
  if (!stream_) return Fail(EBADF, error);
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size() || std::fflush(stream_) != 0 ||
      std::ferror(stream_))
    return Fail(errno, error);
  return true;
}

bool OutputFile::Commit(std::string& error) {
  if (!stream_) return true;
  errno = 0;
  bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
  int why = errno;
  if (standardOutput_) {
    stream_ = nullptr;
    standardOutput_ = false;
  } else {
    if (std::fclose(stream_) != 0 && ok) {
      ok = false;
      why = errno;
    }
    stream_ = nullptr;
  }
  if (!temporary_.empty()) {
    if (ok && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
      ok = false;
      why = errno;
    }
    if (!ok) ::unlink(temporary_.c_str());
    ClearPending(pendingSlot_);
    temporary_.clear();
  }
  if (!ok) error = Reason(why);
  return ok;
}

void OutputFile::Discard() {
  if (stream_ && !standardOutput_) std::fclose(stream_);
  stream_ = nullptr;
  standardOutput_ = false;
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    ClearPending(pendingSlot_);
    temporary_.clear();
  }
}

void OutputFile::DiscardAtExit() noexcept {
  for (int slot = 0; slot < kSlots; ++slot)
    if (g_hasPending[slot]) {
      g_hasPending[slot] = 0;
      ::unlink(g_pending[slot]);
    }
}

}  // namespace vok
