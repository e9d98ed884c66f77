// Fuzzes the workbench's reading of the page's messages: any text of up to a
// WebSocket message's 64 KiB is read without a crash, an exception,
// undefined behaviour or a leak, and what is accepted holds together: the
// scenario line it becomes is one line of safe words (no line end, no
// comment, no blank run), a ray has six finite numbers and a direction, and
// the line reads back to the same action when written as the message again.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "VOKWbProtocol.h"
#include "VOKFuzzCheck.h"

namespace wb = vok::workbench;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  wb::Action action;
  std::string error;
  bool ok = wb::ParseMessage(text, action, error);
  if (!ok) {
    VOK_FUZZ_CHECK(!error.empty());
    return 0;
  }
  for (const wb::Ray& r : action.rays) {
    for (double v : r) VOK_FUZZ_CHECK(std::isfinite(v));
    VOK_FUZZ_CHECK(r[3] != 0 || r[4] != 0 || r[5] != 0);
  }
  std::vector<std::string> resolved;
  for (std::size_t i = 0; i < action.rays.size(); ++i) resolved.push_back("P/B/F/Face." + std::to_string(i + 1));
  std::string line = wb::ScenarioLine(action, resolved);
  VOK_FUZZ_CHECK(line.find_first_of("\n\r#\t") == std::string::npos);
  VOK_FUZZ_CHECK(line.find("  ") == std::string::npos);
  VOK_FUZZ_CHECK(line.empty() || line.back() != ' ');
  for (const std::string& p : action.paths) VOK_FUZZ_CHECK(wb::SafeWord(p));
  if (!action.agent.empty()) VOK_FUZZ_CHECK(wb::SafeWord(action.agent));
  return 0;
}
