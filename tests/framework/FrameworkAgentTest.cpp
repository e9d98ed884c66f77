// Path-element agents: acquisition reference balance, notification decoding,
// value lists and the element cache.
#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <tuple>
#include <vector>

#include "FrameworkTestSupport.h"
#include "VOKPathElement.h"
#include "VOKPathElementAgent.h"
#include "VOKPickNotification.h"
#include "VOKRuntimeProbe.h"
#include "VOKSO.h"

using vok::test::MakeObject;
using vok::test::TraceLog;

namespace vok::test {
namespace {

// What a step of the acquisition answers.
enum class Step { Given, New, Null };

// The answers also build the parameterized test names, and gtest takes only letters, digits and
// underscores there, so a new step needs a name of that kind.
const char* StepName(Step s) { return s == Step::Given ? "Given" : s == Step::New ? "New" : "Null"; }
// gtest finds this by argument-dependent lookup, so a failing case prints the step's name instead
// of its raw value.
void PrintTo(Step s, std::ostream* os) { *os << StepName(s); }

// An agent whose three acquisition steps answer as scripted, keeping the
// reference conventions.
class ScriptedAgent : public VOKPathElementAgent {
 public:
  // Each argument scripts one step, in the order the acquisition calls them.
  ScriptedAgent(Step precheck, Step check, Step process)
      : VOKPathElementAgent("Scripted"), precheck_(precheck), check_(check), process_(process) {}

  // Precheck is the one step whose Given answer carries a reference of its own. A New answer
  // already has one from its construction, so the caller owes a release for either.
  VOKPathElement* PrecheckPath(VOKPathElement* path) override {
    ++prechecks;
    if (precheck_ == Step::Given) path->AddRef();
    return Answer(precheck_, path);
  }
  // Unlike the precheck, handing the input back here adds no reference; only a New answer brings
  // one. The caller has to compare the answer with its input to know whether there is something to
  // release.
  VOKPathElement* CheckPath(VOKPathElement* path, int modifier) override {
    ++checks;
    checkModifier = modifier;
    return Answer(check_, path);
  }
  VOKPathElement* ProcessPath(VOKPathElement* path, int) override {
    ++processes;
    return Answer(process_, path);
  }

  // The modifier starts at -1, a value no test here sends, so a CheckPath that never ran cannot
  // pass for one that received the modifier.
  int prechecks = 0, checks = 0, processes = 0, checkModifier = -1;
  // An intermediate path may already be destroyed when the test looks here, so an entry is only
  // good for comparing addresses unless it is known to be the agent's value.
  std::vector<VOKPathElement*> made;  // paths this agent made, no reference

 private:
  // Null ends the acquisition, Given passes the same pointer on with its count untouched, and New
  // answers a copy. The copy is noted in call order, so the last entry belongs to the latest step
  // that made one.
  VOKPathElement* Answer(Step step, VOKPathElement* given) {
    if (step == Step::Null) return nullptr;
    if (step == Step::Given) return given;
    auto* fresh = new VOKPathElement(*given);  // one reference for the caller
    made.push_back(fresh);
    return fresh;
  }
  Step precheck_, check_, process_;
};

using Script = std::tuple<Step, Step, Step>;

class FrameworkAgentAcquire : public testing::TestWithParam<Script> {};

// Runs one acquisition against a scripted agent that already has a value, then accounts for every
// reference. With New, Given, New, two paths are made: the first must be gone afterwards, the
// second is the value with one reference, one more object is live than before, and the shared
// object has four references.
TEST_P(FrameworkAgentAcquire, ReleasesExactlyWhatTheStepsHandOver) {
  const auto [precheck, check, process] = GetParam();
  VOKBaseUnknown* object = MakeObject();
  auto* picked = new VOKPathElement(object);
  auto* prior = new VOKPathElement(object);
  auto* agent = new ScriptedAgent(precheck, check, process);
  agent->SetValue(prior);
  // Counted after the agent, both paths and the object exist, so any difference later comes from
  // the paths made by the steps.
  const std::size_t liveBefore = VOKProbe::LiveCount();

  const int accepted = agent->AcquirePath(picked, 4);

  // One null answer rejects the pick, and the steps after it are not called. With Given, Null, New
  // the counts are one precheck, one check and no process.
  const bool expectAccepted = precheck != Step::Null && check != Step::Null && process != Step::Null;
  EXPECT_EQ(accepted, expectAccepted ? 1 : 0);
  EXPECT_EQ(agent->prechecks, 1);
  EXPECT_EQ(agent->checks, precheck != Step::Null ? 1 : 0);
  EXPECT_EQ(agent->processes, precheck != Step::Null && check != Step::Null ? 1 : 0);
  if (agent->checks) {
    EXPECT_EQ(agent->checkModifier, 4);
  }

  // The value is the last path handed on: the picked one when every step
  // passed its input on, else the last path a step made.
  VOKPathElement* expectedValue = prior;
  // On rejection the prior value must stay in place, even if a step had made a path before the
  // rejecting one.
  if (expectAccepted) expectedValue = agent->made.empty() ? picked : agent->made.back();
  EXPECT_EQ(agent->GetValue(), expectedValue);

  const bool valueIsNew = expectAccepted && expectedValue != picked;
  // Two references are the test's and the agent's. Any other value, or a rejection, must leave the
  // picked path with the test's alone.
  EXPECT_EQ(picked->GetRefCount(), expectedValue == picked ? 2u : 1u);
  // A replaced prior value keeps only the test's reference; after a rejection the agent still
  // holds its own as well.
  EXPECT_EQ(prior->GetRefCount(), expectAccepted ? 1u : 2u);
  if (valueIsNew) {
    EXPECT_EQ(expectedValue->GetRefCount(), 1u) << "held by the agent only";
  }
  // Intermediate paths are gone; the old value is only released, not destroyed (we hold it).
  EXPECT_EQ(VOKProbe::LiveCount(), liveBefore + (valueIsNew ? 1 : 0)) << VOKProbe::DescribeLiveObjects();
  // The three references are those of the test, the picked path and the prior path. A new path
  // kept as the value holds the object too, which makes four.
  EXPECT_EQ(object->GetRefCount(), 3u + (valueIsNew ? 1u : 0u));

  // Clearing the value drops the agent's last hold on a path, so a new one is destroyed here and
  // the live count returns to its starting point.
  agent->SetValue(nullptr);
  EXPECT_EQ(picked->GetRefCount(), 1u);
  EXPECT_EQ(prior->GetRefCount(), 1u);
  EXPECT_EQ(VOKProbe::LiveCount(), liveBefore);
  EXPECT_EQ(agent->GetRefCount(), 1u);
  agent->Release();
  prior->Release();
  picked->Release();
  EXPECT_EQ(object->GetRefCount(), 1u);
  object->Release();
}

// All 27 combinations run; the 8 without a Null are the accepted ones.
INSTANTIATE_TEST_SUITE_P(
    AllScripts, FrameworkAgentAcquire,
    testing::Combine(testing::Values(Step::Given, Step::New, Step::Null),
                     testing::Values(Step::Given, Step::New, Step::Null),
                     testing::Values(Step::Given, Step::New, Step::Null)),
    [](const testing::TestParamInfo<Script>& info) {
      // Gives names such as PrecheckNewCheckGivenProcessNull, distinct for each combination as
      // gtest requires.
      return std::string("Precheck") + StepName(std::get<0>(info.param)) + "Check" +
             StepName(std::get<1>(info.param)) + "Process" + StepName(std::get<2>(info.param));
    });

TEST(FrameworkAgentAcquireBase, NullPathIsRejected) {
  auto* agent = new VOKPathElementAgent("Base");
  EXPECT_EQ(agent->AcquirePath(nullptr), 0);
  EXPECT_EQ(agent->GetValue(), nullptr);
  agent->Release();
}

// --- DecodeNotification -------------------------------------------------------

enum class Sent { PickWithPath, PickWithoutPath, OtherNotification, Nothing };

// One notification to decode, the agent that receives it and the outcome. The events are listed in
// the order they must be reported, and the test expects the agent as the object of each.
struct DecodeCase {
  const char* label;
  Sent sent;
  bool agentRejects;  // a scripted agent whose CheckPath rejects
  bool accepted;
  std::vector<const char*> events;
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.label; }

class FrameworkAgentDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(FrameworkAgentDecode, AcquiresPickedPathsOnly) {
  const DecodeCase& c = GetParam();
  VOKBaseUnknown* object = MakeObject();
  auto* path = new VOKPathElement(object);
  VOKNotification* n = nullptr;
  if (c.sent == Sent::PickWithPath) n = new VOKPickNotification(path, 7);
  if (c.sent == Sent::PickWithoutPath) n = new VOKPickNotification(nullptr, 7);
  if (c.sent == Sent::OtherNotification) n = new VOKNotification("VOKOtherNotification");
  // The rejecting script lets the precheck take its reference first, so the case also shows that
  // this reference is given back when the check answers null.
  VOKPathElementAgent* agent = c.agentRejects ? new ScriptedAgent(Step::Given, Step::Null, Step::Given)
                                              : new VOKPathElementAgent("Base");
  // Taken once the notification exists, so its hold on the path is already counted. For the
  // accepted pick the count goes from 2 to 3, back to 2 when the notification is released, and to
  // 1 with the agent's release.
  const unsigned long pathRefs = path->GetRefCount();

  TraceLog log;
  void* answer = agent->DecodeNotification(nullptr, n);

  EXPECT_EQ(answer, c.accepted ? static_cast<void*>(agent) : nullptr);
  EXPECT_EQ(agent->GetValue(), c.accepted ? path : nullptr);
  EXPECT_EQ(path->GetRefCount(), pathRefs + (c.accepted ? 1u : 0u));
  std::vector<TraceLog::Entry> expected;
  for (const char* e : c.events) expected.push_back({e, agent});
  EXPECT_EQ(log.Entries(), expected);
  // Only the rejecting case uses a scripted agent. Its check must have seen the 7 carried by the
  // pick, although it then refused the path.
  if (auto* scripted = dynamic_cast<ScriptedAgent*>(agent)) {
    EXPECT_EQ(scripted->checkModifier, 7);
  }

  if (n) n->Release();
  EXPECT_EQ(path->GetRefCount(), c.accepted ? 2u : 1u);
  agent->Release();
  EXPECT_EQ(path->GetRefCount(), 1u);
  path->Release();
  object->Release();
}

// The accepted pick is the only row with a SetValue event; the others stop after
// DecodeNotification, which shows that a refusal leaves the value alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameworkAgentDecode,
    testing::Values(
        DecodeCase{"PickAccepted", Sent::PickWithPath, false, true,
                   {"PathElementAgent::DecodeNotification", "PathElementAgent::SetValue"}},
        DecodeCase{"PickRejectedByCheck", Sent::PickWithPath, true, false, {"PathElementAgent::DecodeNotification"}},
        DecodeCase{"PickWithoutPath", Sent::PickWithoutPath, false, false, {"PathElementAgent::DecodeNotification"}},
        DecodeCase{"OtherNotification", Sent::OtherNotification, false, false,
                   {"PathElementAgent::DecodeNotification"}},
        DecodeCase{"NoNotification", Sent::Nothing, false, false, {"PathElementAgent::DecodeNotification"}}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.label); });

// Decodes a pick to the path's root, asks for the next pick and changes the modifier.
class DecodingAgent : public VOKPathElementAgent {
 public:
  DecodingAgent() : VOKPathElementAgent("Decoding") {}
  VOKPathElement* CheckPath(VOKPathElement* path, int modifier) override {
    checkModifier = modifier;
    return path;
  }
  int checkModifier = -1;

 protected:
  // The new path goes to the caller with one reference to release. The message and the modifier
  // are outputs, and the 9 written here replaces the modifier that came with the pick.
  VOKPathElement* DecodePath(VOKPathElement* path, VOKString& message, int* modifier) override {
    message = "Select the next one";
    *modifier = 9;
    return new VOKPathElement(path->GetRoot());
  }
};

// The pick holds two elements, root and leaf, and is decoded to a path of the root alone. The
// value must therefore be a different path from the picked one.
TEST(FrameworkAgentDecodePath, DecodedPathIsAcquiredAndItsMessageShown) {
  VOKBaseUnknown* root = MakeObject();
  auto* leaf = new VOKSO();
  auto* picked = new VOKPathElement(root);
  picked->AddChildElement(leaf);
  auto* pick = new VOKPickNotification(picked, 1);
  auto* agent = new DecodingAgent();
  const std::size_t liveBefore = VOKProbe::LiveCount();

  TraceLog log;
  EXPECT_EQ(agent->DecodeNotification(nullptr, pick), agent);

  ASSERT_NE(agent->GetValue(), nullptr);
  EXPECT_EQ(agent->GetValue()->GetSize(), 1);
  EXPECT_EQ(agent->GetValue()->GetRoot(), root);
  EXPECT_EQ(agent->GetValue()->GetRefCount(), 1u) << "the decoded path's own reference was released";
  // The pick was sent with 1, so a 9 here shows that decoding runs before the check and that its
  // modifier is the one passed on.
  EXPECT_EQ(agent->checkModifier, 9);
  EXPECT_EQ(agent->GetPrompt(), "Select the next one");
  // The text is the new prompt, a colon and a space, then the decoded path's single element; the
  // picked path would have given two.
  EXPECT_EQ(agent->GetDisplayedMessage(), "Select the next one: VOKObject");
  EXPECT_EQ(agent->GetDisplayCount(), 1);
  // The message is shown before the value is set, so it cannot be built from the agent's new
  // value.
  EXPECT_EQ(log.Events(), (std::vector<std::string>{"PathElementAgent::DecodeNotification",
                                                    "PathElementAgent::DisplayMessage",
                                                    "PathElementAgent::SetValue"}));
  // The one additional live object is the decoded path, held by the agent.
  EXPECT_EQ(VOKProbe::LiveCount(), liveBefore + 1);
  // The test and the notification hold the picked path; the agent took no reference to it.
  EXPECT_EQ(picked->GetRefCount(), 2u);

  agent->Release();
  pick->Release();
  EXPECT_EQ(picked->GetRefCount(), 1u);
  picked->Release();
  EXPECT_EQ(root->GetRefCount(), 1u);
  EXPECT_EQ(leaf->GetRefCount(), 1u);
  root->Release();
  leaf->Release();
}

// --- The message shown ----------------------------------------------------------

// Shows a message as a derived agent would, and notes what the trace event
// could read at the moment it was reported.
class ShowingAgent : public VOKPathElementAgent {
 public:
  ShowingAgent() : VOKPathElementAgent(VOKString("Showing")) {}
  using VOKPathElementAgent::DisplayMessage;
};

// A trace callback: the cookie is the string to fill, and other events are ignored. The cast is
// valid only if the reporting object is a ShowingAgent, so install it only around calls on one.
void NoteShown(void* cookie, const char* event, const void* object) {
  if (std::string(event) == VOKFrameworkEvents::DisplayMessage)
    *static_cast<std::string*>(cookie) = static_cast<const ShowingAgent*>(object)->GetDisplayedMessage().str();
}

struct ShownCase {
  const char* label;
  const char* prompt;
  int pathSize;  // -1: a null path
  const char* shown;
};
void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.label; }

class FrameworkAgentMessage : public testing::TestWithParam<ShownCase> {};

TEST_P(FrameworkAgentMessage, ShowsThePromptAndThePathANullPathClearsToThePrompt) {
  const ShownCase& c = GetParam();
  auto* agent = new ShowingAgent();
  agent->SetPrompt(VOKString(c.prompt));
  std::vector<VOKBaseUnknown*> objects;
  // A size of 0 makes an empty path, which is a different input from the null path that -1 stands
  // for. With -1 the loop below does not run, so the null pointer is not used.
  VOKPathElement* path = c.pathSize < 0 ? nullptr : new VOKPathElement();
  for (int i = 0; i < c.pathSize; ++i) {
    objects.push_back(MakeObject());
    path->AddChildElement(objects.back());
  }
  // The starting text differs from every expected one, including the empty string, so an event
  // that is never reported fails the comparison.
  std::string seenByTheTrace = "(no event)";
  // The callback writes into a local string, so it has to be uninstalled before that string goes
  // out of scope.
  VOKFrameworkTrace::Install(&NoteShown, &seenByTheTrace);
  agent->DisplayMessage(path);
  VOKFrameworkTrace::Uninstall();
  EXPECT_EQ(agent->GetDisplayedMessage(), c.shown);
  EXPECT_EQ(agent->GetDisplayCount(), 1);
  EXPECT_EQ(seenByTheTrace, c.shown) << "the event is reported once the message is shown";
  if (path) path->Release();
  for (VOKBaseUnknown* o : objects) o->Release();
  agent->Release();
}

// The separator appears only when there is both a prompt and a path text; elements are joined with
// a slash. An empty path shows the same as a null one.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameworkAgentMessage,
    testing::Values(ShownCase{"NullPathNoPrompt", "", -1, ""},
                    ShownCase{"NullPathClearsToThePrompt", "Pick an edge", -1, "Pick an edge"},
                    ShownCase{"EmptyPathClearsToThePrompt", "Pick an edge", 0, "Pick an edge"},
                    ShownCase{"PathNoPrompt", "", 2, "VOKObject/VOKObject"},
                    ShownCase{"PromptAndPath", "Pick an edge", 2, "Pick an edge: VOKObject/VOKObject"}),
    [](const auto& info) { return std::string(info.param.label); });

// --- Values and lists --------------------------------------------------------

enum class ListKind { PathFirst, ObjectFirst, Empty, NoList };

struct ListCase {
  const char* label;
  ListKind kind;
};
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.label; }

class FrameworkAgentList : public testing::TestWithParam<ListCase> {};

// Gives the agent a list in place of an earlier single value, then a single value in place of the
// list, and checks after each change that what was replaced has lost the agent's reference.
TEST_P(FrameworkAgentList, ValueIsTheFirstPathOfTheList) {
  const ListKind kind = GetParam().kind;
  VOKBaseUnknown* object = MakeObject();
  auto* first = new VOKPathElement(object);
  auto* list = kind == ListKind::NoList ? nullptr : new VOKSO();
  if (kind == ListKind::PathFirst) list->AddElement(first);
  // The path is in the list but second, and the value must still be null: only the first element
  // is considered, with no search for a later path.
  if (kind == ListKind::ObjectFirst) {
    list->AddElement(object);
    list->AddElement(first);
  }
  auto* agent = new VOKPathElementAgent("Lists");
  auto* old = new VOKPathElement(object);
  agent->SetValue(old);
  // The baseline follows the filling of the list, so what the list itself holds is left out of the
  // comparison.
  const unsigned long firstRefs = first->GetRefCount();

  TraceLog log;
  agent->SetListOfValues(list);

  EXPECT_EQ(agent->GetListOfValues(), list);
  VOKPathElement* expectedValue = kind == ListKind::PathFirst ? first : nullptr;
  EXPECT_EQ(agent->GetValue(), expectedValue);
  // The element value is the leaf of the value's path; this path has one element, so that is the
  // object itself.
  EXPECT_EQ(agent->GetElementValue(), expectedValue ? object : nullptr);
  EXPECT_EQ(first->GetRefCount(), firstRefs + (expectedValue ? 1u : 0u));
  // The test and the agent each hold the list.
  if (list) {
    EXPECT_EQ(list->GetRefCount(), 2u);
  }
  EXPECT_EQ(old->GetRefCount(), 1u) << "the previous value was dropped";
  // Taking the value from the list reports no SetValue event of its own.
  EXPECT_EQ(log.Entries(), (std::vector<TraceLog::Entry>{{"PathElementAgent::SetListOfValues", agent}}));

  // A single value replaces the list.
  agent->SetValue(old);
  EXPECT_EQ(agent->GetListOfValues(), nullptr);
  EXPECT_EQ(first->GetRefCount(), firstRefs);
  if (list) {
    EXPECT_EQ(list->GetRefCount(), 1u);
  }

  agent->Release();
  EXPECT_EQ(old->GetRefCount(), 1u);
  old->Release();
  if (list) list->Release();
  EXPECT_EQ(first->GetRefCount(), 1u);
  first->Release();
  EXPECT_EQ(object->GetRefCount(), 1u);
  object->Release();
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameworkAgentList,
                         testing::Values(ListCase{"PathFirst", ListKind::PathFirst},
                                         ListCase{"ObjectFirst", ListKind::ObjectFirst},
                                         ListCase{"Empty", ListKind::Empty}, ListCase{"NoList", ListKind::NoList}),
                         [](const testing::TestParamInfo<ListCase>& info) { return std::string(info.param.label); });

TEST(FrameworkAgentValue, SettingTheSameValueAgainKeepsOneReference) {
  auto* path = new VOKPathElement();
  auto* agent = new VOKPathElementAgent("Same");
  agent->SetValue(path);
  path->Release();  // the agent's reference is now the only one
  // The value is set to itself while the agent holds its last reference. A setter that released
  // the old value before referencing the new one would bring the count from 1 to 0 and destroy the
  // path it is about to keep.
  agent->SetValue(agent->GetValue());
  ASSERT_EQ(agent->GetValue(), path);
  EXPECT_EQ(path->GetRefCount(), 1u);
  agent->Release();
}

// Fills the cache the way derived agents do: the leaf of the value, referenced.
class CachingAgent : public VOKPathElementAgent {
 public:
  // The behaviour value has bits set in its upper half, so narrowing it to 32 bits on the way to
  // its getter would change it and be noticed.
  CachingAgent() : VOKPathElementAgent("Caching", "second text", 0xFEDCBA9876543210ULL) {}
  // Takes the leaf once and keeps it with a reference of the cache's own; callers get the pointer
  // without one. While there is no value the cache stays empty, so a later call tries again.
  VOKBaseUnknown* GetElementValue() override {
    if (!_elementCache && GetValue()) {
      _elementCache = GetValue()->GetLeaf();
      _elementCache->AddRef();
    }
    return _elementCache;
  }
};

TEST(FrameworkAgentValue, ElementCacheIsReleasedWithTheAgent) {
  VOKBaseUnknown* object = MakeObject();
  auto* path = new VOKPathElement(object);
  auto* agent = new CachingAgent();
  EXPECT_EQ(agent->GetDialogBehaviour(), 0xFEDCBA9876543210ULL);
  EXPECT_EQ(agent->GetSecondText(), "second text");
  agent->SetValue(path);
  EXPECT_EQ(agent->GetElementValue(), object);
  // The second call answers from the cache. If it took the leaf again, the count below would be 4
  // instead of 3.
  EXPECT_EQ(agent->GetElementValue(), object);
  EXPECT_EQ(object->GetRefCount(), 3u) << "test, path, cache";
  agent->StoreValue();
  agent->StoreValue();
  EXPECT_EQ(agent->GetStoreCount(), 2);

  // The agent gives up both the cache's reference and its value: the object goes from 3 to 2, held
  // by the test and the path, and the path is left with the test's reference.
  agent->Release();
  EXPECT_EQ(object->GetRefCount(), 2u);
  EXPECT_EQ(path->GetRefCount(), 1u);
  path->Release();
  object->Release();
}

TEST(FrameworkAgentValue, BaseElementValueIsTheLeafWithoutReference) {
  std::vector<VOKBaseUnknown*> objects{MakeObject(), MakeObject()};
  auto* path = new VOKPathElement(objects[0]);
  path->AddChildElement(objects[1]);
  // A null second text is accepted and reads back as an empty string.
  auto* agent = new VOKPathElementAgent("Leaf", nullptr, 0);
  EXPECT_EQ(agent->GetElementValue(), nullptr);
  EXPECT_EQ(agent->GetSecondText(), "");
  agent->SetValue(path);
  EXPECT_EQ(agent->GetElementValue(), objects[1]);
  // The test and the path account for both references of each object. The base class answers the
  // leaf without caching it, unlike the caching agent above.
  EXPECT_EQ(vok::test::RefCounts(objects), (std::vector<unsigned long>{2, 2}));
  agent->Release();
  path->Release();
  vok::test::ReleaseAll(objects);
}

}  // namespace
}  // namespace vok::test
