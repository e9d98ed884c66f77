// The framework's dialog agents of a command, as tools such as the host find
// them: AddDialogAgent takes one reference, released when the command is
// destroyed, last added first; FindDialogAgent answers by the agent's name
// without a reference.
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "VOKCommand.h"
#include "VOKPathElementAgent.h"

namespace vok::test {
namespace {

// An agent that notes its destruction.
class NotingAgent : public VOKPathElementAgent {
 public:
  NotingAgent(const char* name, std::vector<std::string>* destroyed)
      : VOKPathElementAgent(VOKString(name)), destroyed_(destroyed) {}
  ~NotingAgent() override {
    if (destroyed_) destroyed_->push_back(GetName().str());
  }

 private:
  std::vector<std::string>* destroyed_;
};

TEST(DialogAgents, TheCommandHoldsOneReferenceUntilItIsDestroyedLastAddedFirst) {
  std::vector<std::string> destroyed;
  auto* command = new VOKCommand(VOKString("Owner"));
  auto* first = new NotingAgent("first", &destroyed);
  auto* second = new NotingAgent("second", &destroyed);
  command->AddDialogAgent(first);
  command->AddDialogAgent(second);
  command->AddDialogAgent(first);    // added before: ignored
  command->AddDialogAgent(nullptr);  // ignored
  EXPECT_EQ(first->GetRefCount(), 2u);
  EXPECT_EQ(second->GetRefCount(), 2u);
  first->Release();
  second->Release();
  EXPECT_TRUE(destroyed.empty()) << "the command's references keep them";

  EXPECT_EQ(command->FindDialogAgent("first"), first);
  EXPECT_EQ(command->FindDialogAgent("second"), second);
  EXPECT_EQ(first->GetRefCount(), 1u) << "a lookup gives no reference";
  EXPECT_EQ(command->FindDialogAgent("third"), nullptr);
  EXPECT_EQ(command->FindDialogAgent(nullptr), nullptr);

  command->Release();
  EXPECT_EQ(destroyed, (std::vector<std::string>{"second", "first"}));
}

TEST(DialogAgents, TheLatestOfOneNameIsFoundAndEachCommandHasItsOwn) {
  auto* one = new VOKCommand(VOKString("One"));
  auto* other = new VOKCommand(VOKString("Other"));
  auto* older = new VOKPathElementAgent(VOKString("sel"));
  auto* newer = new VOKPathElementAgent(VOKString("sel"));
  one->AddDialogAgent(older);
  one->AddDialogAgent(newer);
  EXPECT_EQ(one->FindDialogAgent("sel"), newer);
  EXPECT_EQ(other->FindDialogAgent("sel"), nullptr);
  // An agent may serve two commands; each holds its own reference.
  other->AddDialogAgent(older);
  EXPECT_EQ(older->GetRefCount(), 3u);
  one->Release();
  EXPECT_EQ(older->GetRefCount(), 2u);
  EXPECT_EQ(other->FindDialogAgent("sel"), older);
  other->Release();
  older->Release();
  newer->Release();
}

// Commands on several threads add, find and drop their agents at once.
TEST(DialogAgentsConcurrency, CommandsOnSeveralThreads) {
  constexpr int kThreads = 4;
  std::latch start(kThreads);  // released together, so that they overlap
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&start] {
      start.arrive_and_wait();
      for (int i = 0; i < 200; ++i) {
        auto* command = new VOKCommand(VOKString("C"));
        auto* agent = new VOKPathElementAgent(VOKString("a"));
        command->AddDialogAgent(agent);
        agent->Release();
        EXPECT_EQ(command->FindDialogAgent("a"), agent);
        command->Release();
      }
    });
  for (std::thread& t : threads) t.join();
}

}  // namespace
}  // namespace vok::test
