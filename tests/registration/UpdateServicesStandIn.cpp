// A small services module for the load test: update services answering for
// the late type "VOKMmrUIUseServices", built against the module as any
// services implementation is. The load test, which does not link the
// module, loads this library after the module and drives it through the
// plain functions below.
#include <string>

#include "VOKExtension.h"
#include "VOKFrameworkTrace.h"
#include "VOKIMmiUseUpdateComServices.h"
#include "VOKMmiUIUseServicesAccess.h"
#include "VOKObject.h"
#include "VOKString.h"

#define StandInExport extern "C" __attribute__((visibility("default")))

namespace vok::test {
namespace {

struct Record {
  std::string log;  // one call a line
  const void* command = nullptr;
  int live = 0;
  int context = 0;  // the one context, by address
};
Record g_record;

const char* Name(ServicesContext c) {
  return c == &g_record.context ? "ctx" : c ? "other" : "null";
}

class StandInUpdateServices final : public VOKIMmiUseUpdateComServices {
 public:
  explicit StandInUpdateServices(VOKBaseUnknown* owner) : owner_(owner) { ++g_record.live; }
  ~StandInUpdateServices() override { --g_record.live; }

  long QueryInterface(const GUID& iid, void** ppv) override {
    return VOKQueryExtension<VOKIMmiUseUpdateComServices>(this, owner_.get(), iid, ppv);
  }

  long CreateUpdateContext(VOKPrtUpdateCom*, VOKBaseUnknown_var, int, int, VOKCommandMode,
                           ServicesContext&, int) override {
    g_record.log += "CreateUpdateContext\n";
    return 0;
  }
  long CreateUpdateContextFromName(VOKPrtUpdateCom* command, VOKString* name,
                                   ServicesContext& context) override {
    g_record.log += std::string("CreateUpdateContextFromName(") + (name ? "name" : "null") + ", " +
                    Name(context) + ")\n";
    g_record.command = command;
    context = &g_record.context;
    return 0;
  }
  long RunUpdate(ServicesContext context, int first, int second) override {
    g_record.log += std::string("RunUpdate(") + Name(context) + ", " + std::to_string(first) +
                    ", " + std::to_string(second) + ")\n";
    return 0;
  }
  long ReleaseUpdateContext(ServicesContext& context) override {
    g_record.log += std::string("ReleaseUpdateContext(") + Name(context) + ")\n";
    context = nullptr;
    return 0;
  }

 private:
  VOKBaseUnknown_var owner_;
};

IUnknown* Make(VOKBaseUnknown* owner, const GUID&, void*) {
  auto* services = new StandInUpdateServices(owner);
  return services ? static_cast<VOKIMmiUseUpdateComServices*>(services) : nullptr;
}

void Trace(void*, const char* event, const void*) {
  g_record.log += std::string("fw.") + event + "\n";
}

}  // namespace

StandInExport void VOKUpdateStandInInstall() {
  g_record = Record{};
  VOKExtensions::Register(VOKMmrUIUseServicesLateType, IID_VOKIMmiUseUpdateComServices, &Make);
  VOKFrameworkTrace::Install(&Trace, nullptr);
}

StandInExport void VOKUpdateStandInRemove() {
  VOKFrameworkTrace::Uninstall();
  VOKExtensions::Remove(VOKMmrUIUseServicesLateType, IID_VOKIMmiUseUpdateComServices);
}

StandInExport const char* VOKUpdateStandInLog() { return g_record.log.c_str(); }
StandInExport const void* VOKUpdateStandInCommand() { return g_record.command; }
StandInExport int VOKUpdateStandInLive() { return g_record.live; }

}  // namespace vok::test
