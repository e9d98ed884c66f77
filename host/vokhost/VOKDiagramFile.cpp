/*
 * Sends the diagram to one of three places and, for a regular file, swaps the finished text in
 * with a rename. Open fills temporary_ on that route alone, and Commit and Discard go by it to
 * tell whether there is a file to rename or remove. The temporary's path is also kept in one
 * process-wide buffer for DiscardAtExit, so a second diagram opened meanwhile would take the place
 * of the first there.
 */
#include "VOKDiagramFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace vok::host {

namespace {

// The uncommitted temporary file, for DiscardAtExit (which may not allocate).
char g_pending[PATH_MAX + 1];
volatile std::sig_atomic_t g_hasPending = 0;

void SetPending(const std::string& path) {
  // The flag is down while the path is copied and goes up last, so an exit in between does not use
  // half a path. A path of PATH_MAX characters still fits with its terminating null.
  g_hasPending = 0;
  if (path.empty() || path.size() > PATH_MAX) return;
  std::memcpy(g_pending, path.c_str(), path.size() + 1);
  g_hasPending = 1;
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Reason(int error) { return std::strerror(error ? error : EIO); }

}  // namespace

DiagramFile::~DiagramFile() { Discard(); }

bool DiagramFile::Open(const std::string& name, const FileIdentity* scenario, std::string& error) {
  Discard();
  if (name == "-") {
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
    if (!real) {
      error = Reason(errno);
      return false;
    }
    target = real;
    std::free(real);
  }
  mode_t mode = 0;
  if (::stat(target.c_str(), &st) == 0) {
    // Compared by device and inode after links are resolved, so another spelling or a hard link of
    // the scenario is caught too.
    if (scenario && st.st_dev == scenario->device && st.st_ino == scenario->inode) {
      error = "it is the scenario itself";
      return false;
    }
    if (S_ISDIR(st.st_mode)) {
      error = Reason(EISDIR);
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      // A device or a pipe is written in place. Not blocking on a pipe
      // nobody reads: that is an error (ENXIO) rather than a hang.
      int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
      if (fd < 0) {
        error = Reason(errno);
        return false;
      }
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      stream_ = ::fdopen(fd, "w");
      if (!stream_) {
        error = Reason(errno);
        ::close(fd);
        return false;
      }
      return true;
    }
    // Replaced only if it could have been written.
    if (::access(target.c_str(), W_OK) != 0) {
      error = Reason(errno);
      return false;
    }
    mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    error = Reason(errno);
    return false;
  } else {
    // The mask can be read only by setting it, hence the second call to put it back. With a mask
    // of 022 a new file gets 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  std::string temporary = FolderOf(target) + "/.vokhost-diagram-XXXXXX";
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    error = Reason(errno);
    return false;
  }
  SetPending(temporary);
  // mkostemp creates the file as 0600, so the mode worked out above is set explicitly. Until
  // fdopen succeeds the descriptor must be closed by hand; afterwards the stream owns it.
  if (::fchmod(fd, mode) != 0 || !(stream_ = ::fdopen(fd, "w"))) {
    error = Reason(errno);
    ::close(fd);
    ::unlink(temporary.c_str());
    g_hasPending = 0;
    return false;
  }
  target_ = std::move(target);
  temporary_ = std::move(temporary);
  return true;
}

bool DiagramFile::Commit(std::string& error) {
  if (!stream_) return true;
  // Cleared so that an old error is not reported; if the failure leaves it at 0, Reason answers
  // with EIO.
  errno = 0;
  bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
  int why = errno;
  if (standardOutput_) {
    stream_ = nullptr;
    standardOutput_ = false;
  } else {
    // The stream is closed even after a failed flush, but the first error is the one reported.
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
    g_hasPending = 0;
    temporary_.clear();
  }
  if (!ok) error = Reason(why);
  return ok;
}

void DiagramFile::Discard() {
  if (stream_ && !standardOutput_) std::fclose(stream_);
  stream_ = nullptr;
  standardOutput_ = false;
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    g_hasPending = 0;
    temporary_.clear();
  }
}

void DiagramFile::DiscardAtExit() noexcept {
  if (g_hasPending) {
    g_hasPending = 0;
    ::unlink(g_pending);
  }
}

}  // namespace vok::host
