#pragma once
// Where the host writes its sequence diagram, as the run goes, without ever
// emptying or removing a path the user named:
// - "-" is the standard output;
// - a device, a pipe or a socket is written as it is (never created,
//   truncated or removed);
// - a file (new, or an existing regular file; a symbolic link stands for its
//   target) is written to a temporary file in the same folder, which takes
//   the file's name only on Commit: until then, and whatever ends the run,
//   the file keeps what it held.
// A name that is the scenario itself (same device and inode) or a folder is
// refused before anything is written.
#include <sys/types.h>

#include <cstdio>
#include <string>

namespace vok::host {

// The identity of an open file.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
};

class DiagramFile {
 public:
  DiagramFile() = default;
  // An uncommitted temporary file is removed.
  ~DiagramFile();
  DiagramFile(const DiagramFile&) = delete;
  DiagramFile& operator=(const DiagramFile&) = delete;

  // Opens where the diagram goes; false with the reason, nothing touched.
  // `scenario`: the scenario's file, which may not be the target (null: none).
  bool Open(const std::string& name, const FileIdentity* scenario, std::string& error);
  // The stream to write; null before Open.
  std::FILE* Stream() const { return stream_; }
  // True when the diagram goes to the standard output.
  bool ToStandardOutput() const { return standardOutput_; }
  // The diagram is complete: flushed and, for a file, put in place under its
  // name. False with the reason (the target then keeps what it held).
  bool Commit(std::string& error);
  // No diagram: the temporary file is removed; the target is not touched.
  void Discard();

  // Removes the uncommitted temporary file of the open diagram, if any, and
  // nothing else. Async-signal-safe: for the ends of the program that run no
  // destructor (terminate handlers, exit during a module's loading).
  static void DiscardAtExit() noexcept;

 private:
  std::FILE* stream_ = nullptr;
  bool standardOutput_ = false;
  std::string target_;     // what the temporary file is renamed to; empty for a stream written in place
  std::string temporary_;  // the temporary file while uncommitted
};

}  // namespace vok::host
