// A command hears that one of its dialog agents got a value: from a pick
// (AcquirePath), from SetValue and from SetListOfValues, with the new value
// path; commands that did not add the agent, or removed their callback, hear
// nothing; a command may end itself inside the callback.
#include <gtest/gtest.h>

#include <vector>

#include "VOKCommand.h"
#include "VOKCommandManager.h"
#include "VOKPathElement.h"
#include "VOKPathElementAgent.h"
#include "VOKSO.h"

namespace vok::test {
namespace {

// A command that records what its agents' valued events brought.
class Listener : public VOKCommand {
 public:
  explicit Listener(bool endsWhenValued = false) : VOKCommand(VOKString("Listener")), ends_(endsWhenValued) {}
  VOKCallbackId Listen(VOKPathElementAgent* agent) {
    AddDialogAgent(agent);
    return AddCallback(agent, VOKAgentValuedEvent, &Heard);
  }
  std::vector<const void*> values;      // eventData of each delivery
  std::vector<const void*> publishers;  // who published it
 private:
  static void Heard(VOKEventSubscriber* subscriber, VOKBaseUnknown* publisher, const char*, void* data,
                    void*) {
    auto* self = static_cast<Listener*>(subscriber);
    self->values.push_back(data);
    self->publishers.push_back(publisher);
    if (self->ends_) self->RequestDelayedDestruction();
  }
  bool ends_;
};

enum class How { Pick, SetValue, SetListOfValues };

class FrameworkAgentValued : public testing::TestWithParam<How> {
 protected:
  FrameworkAgentValued()
      : agent_(new VOKPathElementAgent(VOKString("A"), nullptr, 0)), path_(new VOKPathElement(nullptr)) {}
  ~FrameworkAgentValued() override {
    agent_->Release();
    path_->Release();
  }
  // Values the agent the way the parameter says.
  void Value() {
    switch (GetParam()) {
      case How::Pick: EXPECT_EQ(agent_->AcquirePath(path_, 0), 1); break;
      case How::SetValue: agent_->SetValue(path_); break;
      case How::SetListOfValues: {
        auto* list = new VOKSO;
        list->AddElement(path_);
        agent_->SetListOfValues(list);
        list->Release();
        break;
      }
    }
  }
  VOKPathElementAgent* agent_;
  VOKPathElement* path_;
};

TEST_P(FrameworkAgentValued, TheCommandThatAddedTheAgentHearsTheNewValue) {
  auto* owner = new Listener;
  auto* stranger = new Listener;
  ASSERT_NE(owner->Listen(agent_), 0u);
  stranger->AddCallback(agent_, VOKAgentValuedEvent, [](VOKEventSubscriber*, VOKBaseUnknown*, const char*, void*,
                                                         void*) { FAIL() << "a command without the agent heard it"; });
  Value();
  ASSERT_EQ(owner->values.size(), 1u);
  EXPECT_EQ(owner->values[0], path_) << "the new value, already in place";
  EXPECT_EQ(owner->publishers[0], static_cast<VOKBaseUnknown*>(agent_));
  EXPECT_EQ(agent_->GetValue(), path_);
  EXPECT_EQ(path_->GetRefCount(), GetParam() == How::SetListOfValues ? 3u : 2u) << "ours, the value's (and the list's)";
  owner->RemoveCallbacksOn(agent_, VOKAgentValuedEvent);
  Value();
  EXPECT_EQ(owner->values.size(), 1u) << "nothing after the callback is removed";
  stranger->RemoveCallbacksOn(agent_);
  stranger->Release();
  owner->Release();
}

TEST_P(FrameworkAgentValued, ACommandMayEndItselfInsideTheCallback) {
  auto* owner = new Listener(true);
  owner->Listen(agent_);
  Value();
  EXPECT_EQ(owner->values.size(), 1u);
  EXPECT_TRUE(owner->IsLogicallyDead());
  EXPECT_TRUE(VOKCommandManager::IsPending(owner));
  EXPECT_EQ(VOKCommandManager::Drain(), 1);  // the command and, with it, its hold on the agent
  EXPECT_EQ(agent_->GetRefCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(All, FrameworkAgentValued,
                         testing::Values(How::Pick, How::SetValue, How::SetListOfValues), [](const auto& info) {
                           switch (info.param) {
                             case How::Pick: return "Pick";
                             case How::SetValue: return "SetValue";
                             default: return "SetListOfValues";
                           }
                         });

TEST(FrameworkAgentValuedCleared, AClearedValueIsDeliveredAsNull) {
  auto* agent = new VOKPathElementAgent(VOKString("A"), nullptr, 0);
  auto* owner = new Listener;
  owner->Listen(agent);
  agent->SetValue(nullptr);
  ASSERT_EQ(owner->values.size(), 1u);
  EXPECT_EQ(owner->values[0], nullptr);
  owner->Release();
  agent->Release();
}

}  // namespace
}  // namespace vok::test
