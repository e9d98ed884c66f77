#include "VOKServicesKit.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "VOKFeatureAgent.h"
#include "VOKFeatureAgentAccess.h"
#include "VOKFrameworkTrace.h"
#include "VOKIMmiUseFeatureAgentServices.h"
#include "VOKIMmiUseUpdateComServices.h"
#include "VOKMmiUIUseServicesAccess.h"
#include "VOKPathElement.h"
#include "VOKProcessSingleton.h"

namespace vok::testkit::detail {
namespace {

// A context's storage: its address is the context.
struct ContextRecord {
  unsigned long number;  // order of making
  std::string description;
};

struct ContextLedger {
  std::mutex mutex;
  // Keyed by the record's own address, so a handle is checked by lookup and never dereferenced.
  std::map<const void*, std::unique_ptr<ContextRecord>> live;
  // Never goes down, so numbers stay unique even when a freed address is used again.
  unsigned long made = 0;
};

ContextLedger& Ledger() { return VOKProcessSingleton<ContextLedger>(); }

// The flavours alive, in order of making; the last one answers.
struct Flavour {
  VOKExtensionMaker maker;
  void* cookie;
  std::function<void(const std::string&)> hookBreach;  // empty: hook breaches go unreported
};
struct Flavours {
  std::mutex mutex;
  std::vector<std::unique_ptr<Flavour>> alive;
  bool registered = false;  // the kit's maker holds the late type
};
Flavours& AliveFlavours() { return VOKProcessSingleton<Flavours>(); }

// What the kit registers for both services interfaces: hands the query to
// the flavour that answers now.
IUnknown* AnswerThroughLatest(VOKBaseUnknown* owner, const GUID& iid, void*) {
  Flavour latest{};
  {
    auto& f = AliveFlavours();
    std::lock_guard lock(f.mutex);
    if (f.alive.empty()) return nullptr;
    latest = *f.alive.back();
  }
  return latest.maker(owner, iid, latest.cookie);
}

// False when other services (of another file) hold either interface: the
// runtime refuses a takeover.
bool RegisterKit() {
  const bool feature =
      VOKExtensions::Register(VOKMmrUIUseServicesLateType, IID_VOKIMmiUseFeatureAgentServices, &AnswerThroughLatest);
  const bool update =
      VOKExtensions::Register(VOKMmrUIUseServicesLateType, IID_VOKIMmiUseUpdateComServices, &AnswerThroughLatest);
  return feature && update;
}

// The C++ class of `agent`, a command author's derived class included.
std::string ClassOf(const VOKPathElementAgent& agent) {
  const char* mangled = typeid(agent).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                   &std::free);
  return status == 0 && demangled ? demangled.get() : mangled;
}

// Why a hook's answer breaks its rule; empty when it keeps it. A hook that
// hands the given path back leaves its count as it found it, plus the
// caller's one reference for DecodePath and PrecheckPath. A reference
// missing there is added (the caller's release would otherwise destroy a
// path that others hold); one too many is left (whose it is cannot be told),
// and the leak check names the path too. Only the given path handed back can
// be judged (see VOKPathHookCheck).
std::string JudgeHook(const VOKPathHookCheck::Call& call) {
  if (!call.given || call.result != call.given) return {};
  const unsigned long after = call.given->GetRefCount();
  const std::string rule = call.rule == VOKPathHookCheck::Rule::CarriesOne
                               ? "the result carries one reference for the caller"
                               : "the given path handed back carries no reference of its own";
  // What the caller owns once the hook returns: one more, or none more.
  const unsigned long owed = call.rule == VOKPathHookCheck::Rule::CarriesOne ? 1 : 0;
  const unsigned long added = after > call.givenRefs ? after - call.givenRefs : 0;
  if (added == owed) return {};
  std::string what;
  if (added < owed) {
    // The caller's release would destroy a path others hold: one is added.
    what = "the override handed back the given path without one (answered with one added)";
    call.given->AddRef();
  } else {
    // Not taken back: the kit cannot tell whose the extra reference is.
    what = "the override added " + std::to_string(added - owed) + (owed ? " more" : "") +
           ", which nothing releases";
  }
  std::string name = call.agent ? call.agent->GetName().str() : std::string();
  return "path hook " + (call.agent ? ClassOf(*call.agent) : std::string("?")) + "::" + call.hook + " (agent \"" +
         name + "\"): " + rule + "; " + what;
}

// The kit's checker, installed while a flavour is alive: a breach goes to the
// flavour that answers now.
void CheckHook(void*, const VOKPathHookCheck::Call& call) {
  const std::string why = JudgeHook(call);
  if (why.empty()) return;
  std::function<void(const std::string&)> report;
  {
    auto& f = AliveFlavours();
    std::lock_guard lock(f.mutex);
    if (!f.alive.empty()) report = f.alive.back()->hookBreach;
  }
  if (report) report(why);  // outside the lock: the report may call the kit
}

}  // namespace
}  // namespace vok::testkit::detail

using vok::testkit::detail::AliveFlavours;
using vok::testkit::detail::ContextRecord;
using vok::testkit::detail::Flavour;
using vok::testkit::detail::Ledger;

ServicesContext VOKServicesKit::MakeContext(const std::string& description) {
  auto& ledger = Ledger();
  std::lock_guard lock(ledger.mutex);
  auto record = std::make_unique<ContextRecord>(ContextRecord{++ledger.made, description});
  // Taken before the move below empties `record`.
  ServicesContext context = record.get();
  ledger.live.emplace(context, std::move(record));
  return context;
}

bool VOKServicesKit::ReleaseContext(ServicesContext context) {
  auto& ledger = Ledger();
  std::lock_guard lock(ledger.mutex);
  // A second release finds no entry and gives false, like null.
  return context && ledger.live.erase(context) != 0;
}

std::size_t VOKServicesKit::LiveContexts() {
  auto& ledger = Ledger();
  std::lock_guard lock(ledger.mutex);
  return ledger.live.size();
}

std::string VOKServicesKit::DescribeLiveContexts() { return DescribeLiveContextsSince(0); }

std::string VOKServicesKit::DescribeLiveContextsSince(std::size_t made) {
  auto& ledger = Ledger();
  std::lock_guard lock(ledger.mutex);
  std::map<unsigned long, const std::string*> byMaking;
  for (const auto& [context, record] : ledger.live)
    if (record->number > made) byMaking[record->number] = &record->description;
  std::string text;
  for (const auto& [number, description] : byMaking) text += (text.empty() ? "" : "; ") + *description;
  return text;
}

void VOKServicesKit::AgentBehavior(const VOKFeatureAgent& agent, unsigned long& bits,
                                   VOKBaseUnknown_var& object, unsigned long& flags) {
  bits = VOKFeatureAgentAccess::BehaviorBits(agent);
  object = VOKFeatureAgentAccess::Object(agent);
  flags = VOKFeatureAgentAccess::AgentFlags(agent);
}

unsigned long VOKServicesKit::AgentFlags(const VOKFeatureAgent& agent) {
  return VOKFeatureAgentAccess::AgentFlags(agent);
}

void* VOKServicesKit::Answer(VOKExtensionMaker maker, void* cookie, bool* heldByOther) {
  auto& f = AliveFlavours();
  std::lock_guard lock(f.mutex);
  f.alive.push_back(std::make_unique<Flavour>(Flavour{maker, cookie, {}}));
  // While a flavour answers, the agents' path hooks are held to their rules.
  if (f.alive.size() == 1) VOKPathHookCheck::Install(&vok::testkit::detail::CheckHook, nullptr);
  // Registered again at every flavour: a test may have removed the kit's
  // registration meanwhile to see what an agent does without services.
  const bool registered = vok::testkit::detail::RegisterKit();
  f.registered = f.registered || registered;
  if (heldByOther) *heldByOther = !registered;
  return f.alive.back().get();
}

void VOKServicesKit::Withdraw(void* token) {
  auto& f = AliveFlavours();
  std::lock_guard lock(f.mutex);
  auto it = std::find_if(f.alive.begin(), f.alive.end(), [token](const auto& p) { return p.get() == token; });
  if (it == f.alive.end()) return;
  const bool answering = std::next(it) == f.alive.end();
  f.alive.erase(it);
  if (f.alive.empty()) {
    VOKPathHookCheck::Uninstall();
    // Only what the kit registered: services that other code holds stay.
    if (f.registered) {
      VOKExtensions::Remove(VOKMmrUIUseServicesLateType, IID_VOKIMmiUseFeatureAgentServices);
      VOKExtensions::Remove(VOKMmrUIUseServicesLateType, IID_VOKIMmiUseUpdateComServices);
    }
    f.registered = false;
  } else if (answering) {
    vok::testkit::detail::RegisterKit();  // the one it replaced answers again
  }
}

void VOKServicesKit::OnHookBreach(void* token, std::function<void(const std::string& message)> report) {
  auto& f = AliveFlavours();
  std::lock_guard lock(f.mutex);
  for (auto& flavour : f.alive)
    if (flavour.get() == token) flavour->hookBreach = std::move(report);
}

std::size_t VOKServicesKit::AnsweringFlavours() {
  auto& f = AliveFlavours();
  std::lock_guard lock(f.mutex);
  return f.alive.size();
}

extern "C" std::size_t VOKServicesKitLiveContexts() { return VOKServicesKit::LiveContexts(); }

extern "C" std::size_t VOKServicesKitContextsMade() {
  auto& ledger = Ledger();
  std::lock_guard lock(ledger.mutex);
  return ledger.made;
}

extern "C" const char* VOKServicesKitDescribeContextsSince(std::size_t made) {
  thread_local std::string text;
  text = VOKServicesKit::DescribeLiveContextsSince(made);
  return text.c_str();
}

extern "C" const char* VOKServicesKitDescribeLiveContexts() {
  // Keeps the text alive after the return; each thread overwrites only its own.
  thread_local std::string text;
  text = VOKServicesKit::DescribeLiveContexts();
  return text.c_str();
}
