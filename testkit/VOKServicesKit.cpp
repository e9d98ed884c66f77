/*
 * Keeps a process-wide ledger of test contexts and reads the behaviour values out of an agent. A
 * context is the address of a heap record the ledger owns, so erasing the entry releases it. Each
 * function that touches the ledger holds its mutex while doing so.
 */
#include "VOKServicesKit.h"

#include <map>
#include <memory>
#include <mutex>

#include "VOKFeatureAgent.h"
#include "VOKFeatureAgentAccess.h"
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

}  // namespace
}  // namespace vok::testkit::detail

using vok::testkit::detail::ContextRecord;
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

std::string VOKServicesKit::DescribeLiveContexts() {
  auto& ledger = Ledger();
  std::lock_guard lock(ledger.mutex);
  // The ledger is sorted by address; this map puts the descriptions back in order of making.
  std::map<unsigned long, const std::string*> byMaking;
  for (const auto& [context, record] : ledger.live) byMaking[record->number] = &record->description;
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

extern "C" std::size_t VOKServicesKitLiveContexts() { return VOKServicesKit::LiveContexts(); }

extern "C" const char* VOKServicesKitDescribeLiveContexts() {
  // Keeps the text alive after the return; each thread overwrites only its own.
  thread_local std::string text;
  text = VOKServicesKit::DescribeLiveContexts();
  return text.c_str();
}
