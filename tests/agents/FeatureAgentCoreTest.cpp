// The feature agent's construction, destruction, behaviour values, active
// object path, decoding state and its plain forwarding operations.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "AgentTestSupport.h"
#include "VOKCommand.h"
#include "VOKMockServices.h"
#include "VOKMmiUIUseServicesAccess.h"
#include "VOKNotification.h"
#include "VOKPickNotification.h"
#include "VOKRuntimeProbe.h"

namespace vok::test {
namespace {

using Op = VOKServicesRecorder::Op;

using CoreTest = AgentFixture;

// --- Construction ----------------------------------------------------------------

struct ConstructionCase {
  const char* name;
  // Mask 4 is what separates the rows: with it set, the constructor sends no SetImportMode. 0x15 =
  // 0x10 + 0x4 + 0x1 carries it, 0x3 = 0x2 + 0x1 does not.
  unsigned long agentFlags;
  // False scripts the services to leave the context null, which also ends construction without a
  // SetImportMode call, whatever the flags say.
  bool makesContext;
  // Compared as a whole and in order, so an extra call fails the row just as a missing one does.
  Log log;
};

class Construction : public AgentFixture, public testing::WithParamInterface<ConstructionCase> {};

// Runs the public constructor against scripted services, then compares the call log, the stored
// values and the reference counts with the row.
TEST_P(Construction, CreatesTheContextThroughTheKeptServices) {
  const ConstructionCase& c = GetParam();
  // The script has to be in place before the agent exists, because CreateAgentContext is called
  // from inside its constructor.
  rec.On(Op::CreateAgentContext).makesContext = c.makesContext;
  VOKBaseUnknown* object = Object("O");
  // Taken before construction, so the later + 1 is the agent's own hold on the object; the
  // temporary handle passed in is gone by then.
  const unsigned long objectRefs = object->GetRefCount();

  auto* agent = Own(new ProbeAgent("Agent", "second", 0, 0x31, VOKBaseUnknown_var(object), c.agentFlags));

  EXPECT_EQ(rec.Log(), c.log);
  const auto calls = rec.Calls();
  // One name throughout shows that the agent keeps the services instance it got first and does not
  // ask for another per call.
  for (const auto& call : calls) EXPECT_EQ(call.instance, "svc1") << call.text;
  // Stops the test here if nothing was logged, since calls[0] on an empty vector would be
  // undefined behaviour.
  ASSERT_FALSE(calls.empty());
  // The services receive an agent whose behaviour values are already stored.
  EXPECT_EQ(calls[0].agentFlags, std::optional<unsigned long>(c.agentFlags));
  EXPECT_EQ(rec.AgentOf(Access::Context(*agent)), c.makesContext ? agent : nullptr);
  EXPECT_EQ(Access::Context(*agent) != nullptr, c.makesContext);
  // One services instance, held once: by the agent's services handle.
  EXPECT_EQ(rec.LiveInstances(), 1);
  // Fatal on purpose: the next line dereferences the handle.
  ASSERT_TRUE(Access::Services(*agent));
  EXPECT_EQ(Access::Services(*agent)->GetRefCount(), 1u);
  EXPECT_EQ(Access::BehaviorBits(*agent), 0x31u);
  EXPECT_EQ(Access::AgentFlags(*agent), c.agentFlags);
  EXPECT_EQ(Access::Object(*agent).get(), object);
  EXPECT_EQ(object->GetRefCount(), objectRefs + 1);
  EXPECT_EQ(Access::Decoding(*agent), Access::DecodingState{});
  EXPECT_EQ(agent->GetSecondText(), "second");
  EXPECT_EQ(agent->GetName(), "Agent");
  EXPECT_EQ(Access::ActiveObjectPath(*agent).GetSize(), 0);
  EXPECT_EQ(Access::ImportManager(*agent), nullptr);
}

// NotImportMode and NoContext have equal flags and differ in the context alone, so together they
// pin down that SetImportMode needs a context as well as a clear mask 4.
INSTANTIATE_TEST_SUITE_P(
    FeatureAgent, Construction,
    testing::Values(
        ConstructionCase{"NotImportMode", 0, true, {"CreateAgentContext(agent1, null)", "SetImportMode(ctx1, 0)"}},
        ConstructionCase{"OtherFlags", 0x3, true, {"CreateAgentContext(agent1, null)", "SetImportMode(ctx1, 0)"}},
        ConstructionCase{"NoContext", 0, false, {"CreateAgentContext(agent1, null)"}},
        ConstructionCase{"ImportModeBit", 4, true, {"CreateAgentContext(agent1, null)"}},
        ConstructionCase{"ImportModeBitAmongOthers", 0x15, true, {"CreateAgentContext(agent1, null)"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The address of a local serves as a recognisable context. The test compares it and never reads
// through it; the empty log shows that the services were obtained but not called.
TEST_F(CoreTest, ProtectedConstructorStoresTheGivenContextAndCreatesNone) {
  int token = 0;
  auto* agent = Own(new ProbeAgent(0, 0, VOKBaseUnknown_var(), 0, &token));
  EXPECT_EQ(rec.Log(), Log{});
  EXPECT_EQ(Access::Context(*agent), &token);
  ASSERT_TRUE(Access::Services(*agent));
  EXPECT_EQ(Access::Services(*agent)->GetRefCount(), 1u);
  EXPECT_EQ(Access::Decoding(*agent), Access::DecodingState{});
}

struct DialogCase {
  // The rows fit one rule: a value with neither 0x100000000000 nor 0x020000000000 gets
  // 0x240000000000 added by OR, and one with either of them stays as given. So 0x001000000000
  // becomes 0x241000000000, while 0x100000000001 is unchanged.
  unsigned long long given, expected;
};

class DialogBehavior : public AgentFixture, public testing::WithParamInterface<DialogCase> {};

// Builds one agent through each constructor, since both must complete the value, and reads it back
// through the base's getter.
TEST_P(DialogBehavior, IsCompletedBeforeTheBaseKeepsIt) {
  const DialogCase& c = GetParam();
  auto* viaPublic = Own(new ProbeAgent("Agent", nullptr, c.given, 0, VOKBaseUnknown_var(), 0));
  auto* viaProtected = Own(new ProbeAgent(c.given, 0, VOKBaseUnknown_var(), 0, nullptr));
  EXPECT_EQ(viaPublic->GetDialogBehaviour(), c.expected);
  EXPECT_EQ(viaProtected->GetDialogBehaviour(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(FeatureAgent, DialogBehavior,
                         testing::Values(DialogCase{0, 0x240000000000},
                                         DialogCase{0x100000000000, 0x100000000000},
                                         DialogCase{0x020000000000, 0x020000000000},
                                         DialogCase{0x120000000000, 0x120000000000},
                                         DialogCase{0x001000000000, 0x241000000000},
                                         DialogCase{0x200000000000, 0x240000000000},
                                         DialogCase{0x040000000000, 0x240000000000},
                                         DialogCase{0x100000000001, 0x100000000001}));

// Construction failing after the context was made: the agent's own context
// is released again and nothing stays alive.
class ThrowingEditor : public VOKFrmEditor {
 public:
  // The agent's constructor reads the current editor's active path after its context calls, so
  // throwing here fails it at a point where there is already a context to give back.
  VOKPathElement& GetActivePath() override { throw std::runtime_error("no active path"); }
};

// The parameter picks the failing step: true makes the services throw in SetImportMode, false
// makes the editor throw afterwards.
class FailedConstruction : public AgentFixture, public testing::WithParamInterface<bool> {};

// When a constructor throws, new yields no pointer, so the caller has nothing to release. The
// context and the services instance must therefore be given back before the exception leaves the
// constructor.
TEST_P(FailedConstruction, ReleasesTheContextItMade) {
  const bool servicesThrow = GetParam();
  if (servicesThrow) {
    rec.On(Op::SetImportMode).throws = true;
  } else {
    auto* editor = new ThrowingEditor();
    VOKFrmEditor::SetCurrentEditor(editor);
    // Drops the test's own reference; the editor lives on as the current one until the fixture's
    // destructor sets that to null.
    editor->Release();
  }
  // Counted after the editor is in place, so the editor is in both counts and a difference can
  // only come from the failed construction.
  const std::size_t before = VOKProbe::LiveCount();
  auto construct = [] { return new VOKFeatureAgent("Agent", nullptr, 0, 0, VOKBaseUnknown_var(), 0); };
  // EXPECT_THROW takes the exception type at compile time, hence a branch for each failure rather
  // than one parameterised check.
  if (servicesThrow)
    EXPECT_THROW(construct(), VOKServicesRecorder::Thrown);
  else
    EXPECT_THROW(construct(), std::runtime_error);
  // Both failures give the same log: a SetImportMode that throws is still entered, and the release
  // follows it in either case.
  EXPECT_EQ(rec.Log(), (Log{"CreateAgentContext(agent1, null)", "SetImportMode(ctx1, 0)",
                            "ReleaseAgentContext(ctx1)"}));
  EXPECT_EQ(rec.LiveContexts(), 0);
  EXPECT_EQ(rec.LiveInstances(), 0);
  EXPECT_EQ(VOKProbe::LiveCount(), before) << VOKProbe::DescribeLiveObjects();
}

INSTANTIATE_TEST_SUITE_P(FeatureAgent, FailedConstruction, testing::Bool(),
                         [](const auto& info) {
                           return std::string(info.param ? "ServicesThrow" : "EditorThrows");
                         });

// Uses no fixture, because the fixture's recorder would supply services of its own next to the
// mock. The mock's callbacks write into the agent while it is being built, and the finished agent
// must show none of it.
TEST(FeatureAgentConstruction, ClearsTheDecodingStateTheServicesWroteMeanwhile) {
  using testing::_;
  // Makes sure that no services are registered yet, so the ones the agent finds are the mock's.
  ASSERT_FALSE(VOKExtensions::IsKnown(VOKMmrUIUseServicesLateType));
  VOKNiceMockServices services;
  // The services write into the decoding state while they set the context
  // up, and again at the later SetImportMode step.
  const Access::DecodingState written{5, 0, 0x404, 1, 7, 1};
  VOKFeatureAgent* seenAgent = nullptr;
  int errorInCreate = 0;
  EXPECT_CALL(services.Feature(), CreateAgentContext(_, _))
      .WillOnce([&](VOKFeatureAgent* agent, ServicesContext& context) {
        // Writing and reading back at once proves that the state really was dirty at this point;
        // otherwise the final check could pass with nothing to clear. Code 5 with mask 0 makes
        // AgentError give 5.
        Access::SetDecoding(*agent, written);
        errorInCreate = agent->AgentError();
        seenAgent = agent;
        // The context comes from the kit because the mock's default release hands it back there
        // when the agent goes.
        context = VOKServicesKit::MakeContext("decoding test context");
        return 0L;
      });
  // Flags 0 lack mask 4, so false is sent. This second write rules out an agent that clears its
  // state right after CreateAgentContext and not at the end. It relies on seenAgent, which the
  // earlier callback has set.
  EXPECT_CALL(services.Feature(), SetImportMode(_, false)).WillOnce([&](ServicesContext, const bool&) {
    Access::SetDecoding(*seenAgent, written);
    return 0L;
  });

  auto* agent = new ProbeAgent("Agent", nullptr, 0, 0, VOKBaseUnknown_var(), 0);
  EXPECT_EQ(errorInCreate, 5) << "the write took hold while the services set the context up";
  EXPECT_EQ(seenAgent, agent);
  EXPECT_NE(Access::Context(*agent), nullptr);
  // The construction ended by clearing it.
  EXPECT_EQ(Access::Decoding(*agent), Access::DecodingState{});
  EXPECT_EQ(agent->AgentError(), 0);
  agent->Release();  // the mock's default release gives the context back
}

// --- Without services ---------------------------------------------------------------

TEST(FeatureAgentWithoutServices, EveryOperationGivesItsFallbackAndCallsNothing) {
  ASSERT_FALSE(VOKExtensions::IsKnown(VOKMmrUIUseServicesLateType));
  VOKBaseUnknown* object = new VOKObject(kPlain, nullptr);
  // Must be made before the recorder below: an agent looks for services during construction, and
  // this one has to find none.
  auto* agent = new ProbeAgent("Agent", nullptr, 0, 0x1000, VOKBaseUnknown_var(object), 0);
  // Services appear later: an agent that got none never reaches them.
  std::optional<VOKServicesRecorder> rec(std::in_place);
  auto* path = new VOKPathElement(object);
  auto* set = new VOKSO();
  set->AddElement(path);
  auto* command = new VOKCommand("Command");
  auto* notification = new VOKNotification();
  EXPECT_FALSE(Access::Services(*agent));
  EXPECT_EQ(Access::Context(*agent), nullptr);
  // Distinct values show which fallbacks come from the stored state: ElementInContext gives the
  // third, 0x404, FeaturizedElement the fourth, 1, and AgentError the first, 5, as the mask is 0.
  Access::SetDecoding(*agent, {5, 0, 0x404, 1, 7, 1});
  const auto pathRefs = Refs({path, object});
  // Filling the set is itself logged, so the log is emptied here; whatever it holds at the end
  // would have come from the agent.
  rec->ClearLog();

  EXPECT_EQ(agent->DecodeNotification(command, notification), nullptr);
  agent->StoreValue();
  EXPECT_EQ(agent->GetStoreCount(), 0);  // the base's storing is not run either
  agent->DisableTreeSelection();
  agent->EnableTreeSelection();
  EXPECT_EQ(agent->PrecheckPath(path), nullptr);
  EXPECT_EQ(agent->CheckPath(path, 1), nullptr);
  EXPECT_EQ(agent->ProcessPath(path, 1), nullptr);
  VOKString text("t");
  int modifier = 3;
  EXPECT_EQ(agent->DecodePath(path, text, &modifier), nullptr);
  EXPECT_EQ(agent->ElementInContext(path), 0x404);
  EXPECT_EQ(agent->FeaturizedElement(path), 1);
  EXPECT_FALSE(agent->GiveSelectedElement(path, 0));
  EXPECT_EQ(agent->SetValueToSelect(path), 0);
  EXPECT_EQ(agent->SetListOfValuesToSelect(set), 0);
  EXPECT_EQ(agent->GetValue(), nullptr);
  EXPECT_EQ(agent->AgentError(), 5);
  EXPECT_EQ(Refs({path, object}), pathRefs);
  EXPECT_EQ(Access::Decoding(*agent), (Access::DecodingState{5, 0, 0x404, 1, 7, 1}));

  // Arbitrary starting values: finding them unchanged after the call proves that nothing was
  // written to the caller's variables.
  unsigned long bits = 0xAA, flags = 0xBB;
  VOKBaseUnknown_var held(command);
  agent->GetAgentBehavior(bits, held, flags);
  EXPECT_EQ(bits, 0xAAu);
  EXPECT_EQ(flags, 0xBBu);
  EXPECT_EQ(held.get(), command);

  // The values are stored even without services, and the empty handle lets go of the object held
  // since construction. With services, flag 4 would also send SetImportMode.
  agent->SetAgentBehavior(0x7, VOKBaseUnknown_var(), 4);
  EXPECT_EQ(Access::BehaviorBits(*agent), 0x7u);
  EXPECT_EQ(Access::AgentFlags(*agent), 4u);
  EXPECT_FALSE(Access::Object(*agent));
  agent->Release();
  // Read after the agent's release, so this covers its destructor too: having no services, it asks
  // for no ReleaseAgentContext.
  EXPECT_EQ(rec->Log(), Log{});
  // There is no fixture to own these objects, so the test gives up its references itself, users
  // before the things they use.
  for (VOKBaseUnknown* o : std::initializer_list<VOKBaseUnknown*>{notification, command, set, path, object})
    o->Release();
}

// --- Destruction ---------------------------------------------------------------------

// An element whose destruction the test watches.
class Witness : public NameOnlyImporter {
 public:
  // The check is needed because calling an empty std::function throws, and an exception leaving a
  // destructor ends the process.
  ~Witness() override {
    if (onDestroy) onDestroy();
  }
  std::function<void()> onDestroy;
};

// Each stage of destruction leaves its own log line: the import manager when it dies, the services
// when called, and the witness when the last path holding it goes.
TEST_F(CoreTest, DestructorReleasesTheManagerThenTheContextThenThePath) {
  ImportableType importable;
  auto* witness = new Witness();
  VOKBaseUnknown* manager = Object("M", kImportable);
  auto* active = new VOKPathElement(witness);
  active->AddChildElement(manager);
  // The editor must be current before the agent is made, as the constructor takes its active path
  // and import manager from there.
  Edit(active);
  active->Release();
  witness->Release();  // from here held by the editor's path only
  int scribble = 0;
  // Scripts the release to leave a non-null context behind. The witness must still report null, so
  // the agent has to clear its context itself and not rely on the services.
  rec.On(Op::ReleaseAgentContext).contextAfterRelease = &scribble;
  auto* agent = new ProbeAgent("Agent", nullptr, 0, 0, VOKBaseUnknown_var(), 0);
  ASSERT_NE(Access::ImportManager(*agent), nullptr);
  VOKFrmEditor::SetCurrentEditor(nullptr);  // the agent's active path holds the witness alone
  // The witness goes with the agent's active path: it reports the context then.
  const VOKFeatureAgent* watched = agent;
  // Holds a plain pointer because a counted handle would keep the agent alive and its destruction
  // would never start.
  witness->onDestroy = [this, watched] {
    rec.Note("~Witness(" + rec.ContextName(Access::Context(*watched)) + ")");
  };
  rec.ClearLog();

  agent->Release();

  EXPECT_EQ(rec.Log(), (Log{"~ImportManager(M)", "ReleaseAgentContext(ctx1)", "~Witness(null)"}));
  EXPECT_EQ(rec.LiveContexts(), 0);
  EXPECT_EQ(rec.LiveInstances(), 0);
}

// Destructors are noexcept by default, so an exception escaping this one would end the process.
// The agent must contain it and still let its services instance go.
TEST_F(CoreTest, DestructorSurvivesServicesThatThrowOnRelease) {
  auto* agent = new ProbeAgent("Agent", nullptr, 0, 0, VOKBaseUnknown_var(), 0);
  rec.ClearLog();
  rec.On(Op::ReleaseAgentContext).throws = true;
  agent->Release();
  EXPECT_EQ(rec.Log(), Log{"ReleaseAgentContext(ctx1)"});
  EXPECT_EQ(rec.LiveInstances(), 0);
}

// With services but no context, the forwarding calls are passed on with null and the services
// decide. DecodeNotification is the exception: it returns null and leaves no log line.
TEST_F(CoreTest, NullContextReachesEveryForwardingOperation) {
  rec.On(Op::CreateAgentContext).makesContext = false;
  auto* agent = new ProbeAgent("Agent", nullptr, 0, 0, VOKBaseUnknown_var(), 0);
  rec.ClearLog();
  VOKPathElement* p = Path("P");
  agent->StoreValue();
  agent->DisableTreeSelection();
  agent->EnableTreeSelection();
  // Sent although the context is null, unlike in the constructor, which skips SetImportMode when
  // it got no context.
  agent->SetAgentBehavior(0, VOKBaseUnknown_var(), 4);
  agent->CheckPath(p, 2);
  agent->SetValueToSelect(nullptr);
  EXPECT_EQ(agent->DecodeNotification(Own(new VOKCommand("C")), Own(new VOKNotification())), nullptr);
  // Released by hand and not through Own, so that the destructor's call is in the log before it is
  // compared.
  agent->Release();
  EXPECT_EQ(rec.Log(), (Log{"StoreValue(null)", "DisableTreeSelection(null)", "EnableTreeSelection(null)",
                            "SetImportMode(null, 1)", "CheckPath(null, P, 2, null)",
                            "InitValueToSelect(null)", "ReleaseAgentContext(null)"}));
}

// --- Behaviour values ---------------------------------------------------------------------

TEST_F(CoreTest, SetAgentBehaviorStoresAndSendsImportModeForTheImportBitOnly) {
  VOKBaseUnknown* first = Object("O1");
  VOKBaseUnknown* second = Object("O2");
  auto* agent = Agent(0, 0, VOKBaseUnknown_var(first));
  // Counted with the agent already holding the first object, so replacing it shows as - 1 there
  // and + 1 on the second.
  const auto refs = Refs({first, second});

  agent->SetAgentBehavior(0x12, VOKBaseUnknown_var(second), 0x3);
  EXPECT_EQ(rec.Log(), Log{});
  EXPECT_EQ(Access::BehaviorBits(*agent), 0x12u);
  EXPECT_EQ(Access::AgentFlags(*agent), 0x3u);
  EXPECT_EQ(Access::Object(*agent).get(), second);
  EXPECT_EQ(Refs({first, second}), (std::vector<unsigned long>{refs[0] - 1, refs[1] + 1}));

  agent->SetAgentBehavior(0x13, VOKBaseUnknown_var(), 0x4);
  agent->SetAgentBehavior(0x14, VOKBaseUnknown_var(), 0x5);
  EXPECT_EQ(rec.Log(), (Log{"SetImportMode(ctx1, 1)", "SetImportMode(ctx1, 1)"}));
  EXPECT_EQ(rec.Calls()[1].agentFlags, std::optional<unsigned long>(0x5));  // stored first
  EXPECT_EQ(Access::BehaviorBits(*agent), 0x14u);
  // The empty handles of the last two calls released the second object, which brings it back to
  // its starting count.
  EXPECT_EQ(Refs({first, second}), (std::vector<unsigned long>{refs[0] - 1, refs[1]}));
  EXPECT_EQ(Access::Services(*agent)->GetRefCount(), 1u);
}

TEST_F(CoreTest, GetAgentBehaviorReportsWhatTheServicesWriteIntoTheCallersVariables) {
  VOKBaseUnknown* stored = Object("O");
  VOKBaseUnknown* callers = Object("Mine");
  auto* agent = Agent(0x6, 0x21, VOKBaseUnknown_var(stored));
  // Overrides the bits alone, so 0x99 can only have come from the services, while the object and
  // flags 0x6 are those the agent was made with.
  rec.On(Op::GetAgentBehavior).behaviorBitsOut = 0x99;

  unsigned long bits = 1, flags = 2;
  VOKBaseUnknown_var object(callers);
  agent->GetAgentBehavior(bits, object, flags);

  // The log names the caller's object, not the stored one: the services see the caller's variables
  // as they were on entry.
  EXPECT_EQ(rec.Log(), Log{"GetAgentBehavior(ctx1, Mine)"});
  EXPECT_EQ(bits, 0x99u);
  EXPECT_EQ(object.get(), stored);
  EXPECT_EQ(flags, 0x6u);
  // Still 0x21, so the 0x99 went into the caller's variable and not into the agent's own.
  EXPECT_EQ(Access::BehaviorBits(*agent), 0x21u);
}

// --- Plain forwarding ---------------------------------------------------------------------

TEST_F(CoreTest, StoreValueAndTreeSelectionGoToTheServicesOnly) {
  auto* agent = Agent();
  agent->StoreValue();
  agent->DisableTreeSelection();
  agent->EnableTreeSelection();
  EXPECT_EQ(rec.Log(), (Log{"StoreValue(ctx1)", "DisableTreeSelection(ctx1)", "EnableTreeSelection(ctx1)"}));
  // Zero shows that the base class's storing was not run beside the services' call.
  EXPECT_EQ(agent->GetStoreCount(), 0);
  EXPECT_EQ(Access::Services(*agent)->GetRefCount(), 1u);
}

// --- Decoding state and notifications ------------------------------------------------------

struct ErrorCase {
  // Listed as mask, code, while DecodingState starts with code, mask; the test swaps them when it
  // fills the state.
  int mask, code, expected;
};

class AgentErrorTable : public AgentFixture, public testing::WithParamInterface<ErrorCase> {};

// A mask that is not zero hides the code completely; it does not work bit by bit. With mask 1 and
// code 5, clearing bits would leave 4, but the expected result is 0.
TEST_P(AgentErrorTable, IsTheCodeUnlessMasked) {
  auto* agent = Agent();
  EXPECT_EQ(agent->AgentError(), 0);
  Access::SetDecoding(*agent, {GetParam().code, GetParam().mask, 0x400, 1, 3, 1});
  EXPECT_EQ(agent->AgentError(), GetParam().expected);
  // Resets the whole state, mask included, without a call to the services.
  agent->AgentDecodeInitialization();
  EXPECT_EQ(Access::Decoding(*agent), Access::DecodingState{});
  EXPECT_EQ(agent->AgentError(), 0);
  EXPECT_EQ(rec.Log(), Log{});
}

INSTANTIATE_TEST_SUITE_P(FeatureAgent, AgentErrorTable,
                         testing::Values(ErrorCase{0, 0, 0}, ErrorCase{0, 5, 5}, ErrorCase{0, -7, -7},
                                         ErrorCase{1, 5, 0}, ErrorCase{-1, -7, 0}, ErrorCase{2, 0, 0}));

struct NullNotificationCase {
  const char* name;
  // True means the item is present; each row takes away exactly one, so each null is shown to be
  // enough for a refusal.
  bool command, notification, context;
};

class DecodeNotificationRefused : public AgentFixture,
                                  public testing::WithParamInterface<NullNotificationCase> {};

// The refusal has to come before the first side effect: an accepted notification clears the
// decoding state and shows a message, whereas here both stay untouched.
TEST_P(DecodeNotificationRefused, DoesNothingAtAll) {
  const auto& c = GetParam();
  // Set before Agent(), because the context is decided during construction.
  rec.On(Op::CreateAgentContext).makesContext = c.context;
  auto* agent = Agent();
  const Access::DecodingState state{1, 0, 0x400, 1, 2, 1};
  Access::SetDecoding(*agent, state);
  VOKCommand* command = c.command ? Own(new VOKCommand("C")) : nullptr;
  VOKNotification* notification = c.notification ? Own(new VOKNotification()) : nullptr;

  EXPECT_EQ(agent->DecodeNotification(command, notification), nullptr);
  EXPECT_EQ(rec.Log(), Log{});  // neither services nor base (no framework event)
  EXPECT_EQ(Access::Decoding(*agent), state);
  EXPECT_EQ(agent->GetDisplayCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(FeatureAgent, DecodeNotificationRefused,
                         testing::Values(NullNotificationCase{"NoCommand", false, true, true},
                                         NullNotificationCase{"NoNotification", true, false, true},
                                         NullNotificationCase{"NoContext", true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Follows a pick all the way through. The agent clears its state, shows an empty message and calls
// the services; the base then decodes the pick, which leads back into the agent's DecodePath,
// CheckPath and ProcessPath before the value is set.
TEST_F(CoreTest, DecodeNotificationClearsShowsDecodesThenLetsTheBaseDecode) {
  auto* agent = Agent();
  auto* command = Named(Own(new VOKCommand("C")), "C");
  VOKPathElement* picked = Path("P");
  // The 7 given here comes back as the modifier in the DecodePath, CheckPath and ProcessPath
  // entries of the log.
  auto* pick = Named(Own(new VOKPickNotification(picked, 7)), "N");
  // Stale values from an earlier decoding, which must be gone at the end.
  Access::SetDecoding(*agent, {1, 0, 0x400, 1, 2, 1});
  // Decoding yields a new path, logged as new1, and the next two steps hand back the one they are
  // given, so a single path can be followed from decoding to the stored value.
  rec.On(Op::DecodePath).path = Out::New;
  rec.On(Op::CheckPath).path = Out::Given;
  rec.On(Op::ProcessPath).path = Out::Given;
  const unsigned long pickedRefs = picked->GetRefCount();

  EXPECT_EQ(agent->DecodeNotification(command, pick), agent);

  EXPECT_EQ(rec.Log(), (Log{"fw.PathElementAgent::DisplayMessage(agent1, \"\")",
                            "DecodeNotification(ctx1, C, N)",
                            "fw.PathElementAgent::DecodeNotification(agent1)",
                            "DecodePath(ctx1, P, \"\", 7, null)",
                            "GetAgentBehavior(ctx1, null)",
                            "CheckPath(ctx1, new1, 7, null)",
                            "ProcessPath(ctx1, new1, 7, null)",
                            "fw.PathElementAgent::SetValue(agent1)"}));
  EXPECT_EQ(Access::Decoding(*agent), Access::DecodingState{});
  EXPECT_EQ(agent->GetDisplayedMessage(), "");  // shown with a null path
  ASSERT_NE(agent->GetValue(), nullptr);
  EXPECT_EQ(agent->GetValue()->GetRefCount(), 1u);  // the value's own reference only
  EXPECT_EQ(picked->GetRefCount(), pickedRefs);
  EXPECT_EQ(Access::Services(*agent)->GetRefCount(), 1u);
}

// Fixes the order of clearing and calling: the old state is wiped before the services run, so what
// they write survives. Clearing afterwards would lose their error code, -3.
TEST_F(CoreTest, DecodeNotificationKeepsTheStateTheServicesSet) {
  auto* agent = Agent();
  auto* command = Own(new VOKCommand("C"));
  auto* notification = Own(new VOKNotification());
  Access::SetDecoding(*agent, {9, 9, 9, 9, 9, 9});
  rec.On(Op::DecodeNotification).decoding = VOKServicesRecorder::DecodingState{-3, 0, 0x10, 1, 4, 0};
  EXPECT_EQ(agent->DecodeNotification(command, notification), nullptr);  // the base's answer
  EXPECT_EQ(Access::Decoding(*agent), (Access::DecodingState{-3, 0, 0x10, 1, 4, 0}));
  EXPECT_EQ(agent->AgentError(), -3);
}

// --- Active object path --------------------------------------------------------------------

TEST_F(CoreTest, ConstructionTakesTheActivePathDownToTheImportManager) {
  ImportableType importable;
  VOKBaseUnknown* root = Object("R");
  VOKBaseUnknown* manager = Object("M", kImportable);
  VOKBaseUnknown* leaf = Object("L");
  Edit(Path("Active", {root, manager, leaf}));
  // Taken with the editor's path already in place, so the differences below are due to the agent
  // alone.
  const auto refs = Refs({root, manager, leaf});

  auto* agent = Agent();

  const VOKPathElement& active = Access::ActiveObjectPath(*agent);
  ASSERT_EQ(active.GetSize(), 2);
  EXPECT_EQ(active.At(0), root);
  EXPECT_EQ(active.At(1), manager);
  VOKISpecImportManager* held = Access::ImportManager(*agent);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->GetRefCount(), 1u);  // the agent's; the cast handle is gone
  EXPECT_EQ(held->CanImport("x"), 1);
  // The active path and the import manager hold the manager's object; the sub-path is gone.
  EXPECT_EQ(Refs({root, manager, leaf}), (std::vector<unsigned long>{refs[0] + 1, refs[1] + 2, refs[2]}));
}

// No match leaves the agent with an empty path, not with the whole path of the editor.
TEST_F(CoreTest, ConstructionKeepsAnEmptyPathWhenNothingOnTheActivePathImports) {
  VOKBaseUnknown* plain = Object("X");
  Edit(Path("Active", {Object("R"), plain}));
  const unsigned long plainRefs = plain->GetRefCount();
  auto* agent = Agent();
  EXPECT_EQ(Access::ActiveObjectPath(*agent).GetSize(), 0);
  EXPECT_EQ(Access::ImportManager(*agent), nullptr);
  EXPECT_EQ(plain->GetRefCount(), plainRefs);
}

// A path on which nothing imports is ignored as a whole: the earlier path, the manager and all the
// counts stay as they were.
TEST_F(CoreTest, ActivePathWithoutImportManagerChangesNothing) {
  ImportableType importable;
  VOKBaseUnknown* manager = Object("M", kImportable);
  VOKBaseUnknown* plain = Object("X");
  Edit(Path("Active", {manager}));
  auto* agent = Agent();
  VOKISpecImportManager* held = Access::ImportManager(*agent);
  ASSERT_NE(held, nullptr);
  VOKPathElement* other = Path("Other", {plain});
  const auto refs = Refs({manager, plain, held});

  agent->SetActiveObjectPath(*other);

  EXPECT_EQ(Access::ActiveObjectPath(*agent).GetSize(), 1);
  EXPECT_EQ(Access::ActiveObjectPath(*agent).At(0), manager);
  EXPECT_EQ(Access::ImportManager(*agent), held);
  EXPECT_EQ(Refs({manager, plain, held}), refs);
}

// The path is searched by interface name, but the manager is obtained by a cast, which fails here.
// So the path is replaced and the old manager kept, and the two then belong to different objects.
TEST_F(CoreTest, LeafNotOfferingTheImportManagerReplacesThePathAndKeepsTheManager) {
  ImportableType importable;
  VOKBaseUnknown* manager = Object("M", kImportable);
  Edit(Path("Active", {manager}));
  auto* agent = Agent();
  VOKISpecImportManager* held = Access::ImportManager(*agent);
  ASSERT_NE(held, nullptr);
  VOKBaseUnknown* root = Object("R");
  auto* nameOnly = Named(Own(new NameOnlyImporter()), "NameOnly");
  // The leaf after nameOnly shows that the new path, too, is cut at the element that answers by
  // name.
  VOKPathElement* other = Path("Other", {root, nameOnly, Object("L")});
  const auto refs = Refs({manager, root, nameOnly, held});

  agent->SetActiveObjectPath(*other);

  const VOKPathElement& active = Access::ActiveObjectPath(*agent);
  ASSERT_EQ(active.GetSize(), 2);
  EXPECT_EQ(active.At(0), root);
  EXPECT_EQ(active.At(1), nameOnly);
  EXPECT_EQ(Access::ImportManager(*agent), held);
  // The first object loses the active path's reference but keeps the one its import manager holds,
  // hence - 1 and not - 2. The new elements gain one each, as no manager was made for them.
  EXPECT_EQ(Refs({manager, root, nameOnly, held}),
            (std::vector<unsigned long>{refs[0] - 1, refs[1] + 1, refs[2] + 1, refs[3]}));
}

// Each successful query on an importable object makes a fresh extension, so M2 gets two: one that
// dies with the search by name and one that the agent keeps.
TEST_F(CoreTest, ANewImportManagerReplacesTheOldOne) {
  ImportableType importable;
  VOKBaseUnknown* first = Object("M1", kImportable);
  VOKBaseUnknown* second = Object("M2", kImportable);
  Edit(Path("Active", {first}));
  auto* agent = Agent();
  // Includes two references owed to the agent, one from its active path and one from the import
  // manager, and both must go.
  const unsigned long firstRefs = first->GetRefCount();

  agent->SetActiveObjectPath(*Path("Other", {second}));

  // The first one is the sub-path's query by name; then the agent lets the old manager go.
  EXPECT_EQ(rec.Log(), (Log{"~ImportManager(M2)", "~ImportManager(M1)"}));
  EXPECT_EQ(first->GetRefCount(), firstRefs - 2);  // out of the active path and the manager
  ASSERT_NE(Access::ImportManager(*agent), nullptr);
  EXPECT_EQ(Access::ImportManager(*agent)->GetRefCount(), 1u);
  EXPECT_EQ(Access::ActiveObjectPath(*agent).At(0), second);
}

}  // namespace
}  // namespace vok::test
