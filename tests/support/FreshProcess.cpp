/*
 * Runs one test of the current binary in a child process and turns the outcome into expectations
 * of the calling test. An added environment variable marks the child, so there InFreshChild is
 * true and the body runs instead of another process being started. The child writes to a temporary
 * file, which the parent reads after waiting for it and quotes on failure.
 */
#include "FreshProcess.h"

#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace vok::test {

namespace {
constexpr const char* kChildVariable = "VOK_FRESH_PROCESS_CHILD";
}

bool InFreshChild() { return std::getenv(kChildVariable) != nullptr; }

std::string CurrentTestName() {
  // Null when no test is running, so this must be called from within a test body.
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name();
}

void ExpectPassesInFreshProcess(const std::string& fullName) {
  char output[] = "/tmp/vok-fresh-XXXXXX";
  int fd = ::mkstemp(output);
  ASSERT_GE(fd, 0);
  ::close(fd);

  std::string filter = "--gtest_filter=" + fullName;
  std::string exe = "/proc/self/exe";
  std::vector<char*> argv{exe.data(), filter.data(), nullptr};
  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
  envStore.emplace_back(std::string(kChildVariable) + "=1");
  // Pointers are taken only after envStore is complete, since growing the vector can move its
  // strings.
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output, O_WRONLY | O_TRUNC, 0);
  // Must follow the open of descriptor 1, so that errors land in the same file.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(rc, 0) << "could not start a fresh process";
  int status = 0;
  ::waitpid(pid, &status, 0);

  std::ifstream in(output);
  std::stringstream text;
  text << in.rdbuf();
  std::remove(output);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "fresh process for " << fullName << " failed:\n" << text.str();
  // A filter that matches no test also exits with 0, so the summary must confirm that one test
  // really passed.
  EXPECT_NE(text.str().find("[  PASSED  ] 1 test"), std::string::npos)
      << "the fresh process did not run " << fullName << ":\n" << text.str();
}

}  // namespace vok::test
