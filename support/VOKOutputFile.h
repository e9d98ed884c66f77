#pragma once
// A file the program writes under a name the user gave (a sequence diagram, a
// session's record, an exported part), without ever emptying or removing what
// that name held before the output is complete:
// - "-" is the standard output, where the caller allows it;
// - a device, a pipe or a socket is written as it is (never created,
//   truncated or removed);
// - a file (new, or an existing regular file; a symbolic link stands for its
//   target) is written to a temporary file in the same folder, with the
//   existing file's mode, which takes the file's name only on Commit: until
//   then, and whatever ends the run, the file keeps what it held.
// A folder, and the files the caller names as not to be written (the running
// scenario, another output of the same run), are refused before anything is
// written. Every failure comes with the system's reason (strerror).
#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace vok {

// The identity of a file: its device and inode.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
};

class OutputFile {
 public:
  // What Open refuses besides a folder.
  struct Refused {
    const FileIdentity* scenario = nullptr;  // the scenario's file: "it is the scenario itself"
    const OutputFile* other = nullptr;       // another open output: "it is also <otherRole>'s file"
    const char* otherRole = "";
    bool standardOutput = false;             // "-" is refused (true) or the standard output (false)
  };

  OutputFile() = default;
  // An uncommitted temporary file is removed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens where the output goes; false with the reason, nothing touched.
  bool Open(const std::string& name, const Refused& refused, std::string& error);
  // The stream to write; null before Open.
  std::FILE* Stream() const { return stream_; }
  // True when the output goes to the standard output.
  bool ToStandardOutput() const { return standardOutput_; }

  // Writes `bytes` and flushes them, so that a device that takes nothing
  // (a full disk, /dev/full) is found now; false with the reason.
  bool WriteNow(std::string_view bytes, std::string& error);
  // The output is complete: flushed and, for a file, put in place under its
  // name. False with the reason (the target then keeps what it held).
  bool Commit(std::string& error);
  // No output: the temporary file is removed; the target is not touched.
  void Discard();

  // Removes the uncommitted temporary files of this library's outputs, and
  // nothing else. Async-signal-safe: for the ends of the program that run no
  // destructor (terminate handlers, exit during a module's loading).
  static void DiscardAtExit() noexcept;

 private:
  bool Fail(int why, std::string& error);

  std::FILE* stream_ = nullptr;
  bool standardOutput_ = false;
  std::string target_;     // what the temporary file is renamed to; empty for a stream written in place
  std::string temporary_;  // the temporary file while uncommitted
  std::string where_;      // the target's canonical path, to tell two outputs to the same file apart
  FileIdentity identity_{};  // the target's identity when it existed
  bool existed_ = false;
  int pendingSlot_ = -1;   // the slot of temporary_ among those DiscardAtExit removes
};

}  // namespace vok
