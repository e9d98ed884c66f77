#include "VOKWorkbenchHost.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <new>
#include <streambuf>

#include "VOKCommand.h"
#include "VOKDictionary.h"
#include "VOKWbMesh.h"

namespace vok::host {

namespace {

using vok::scenario::Step;
using vok::scenario::Verb;

// Copies what is written to one stream buffer into a string as well.
class Tee : public std::streambuf {
 public:
  Tee(std::streambuf* to, std::string& copy) : to_(to), copy_(copy) {}

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    copy_ += static_cast<char>(c);
    return to_->sputc(static_cast<char>(c));
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    copy_.append(s, static_cast<std::size_t>(n));
    return to_->sputn(s, n);
  }
  int sync() override { return to_->pubsync(); }

 private:
  std::streambuf* to_;
  std::string& copy_;
};

// `out` also written to `copy` for the scope's duration.
class Capture {
 public:
  Capture(std::ostream& out, std::string& copy) : out_(out), tee_(out.rdbuf(), copy) { old_ = out.rdbuf(&tee_); }
  ~Capture() {
    out_.flush();
    out_.rdbuf(old_);
  }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

 private:
  std::ostream& out_;
  Tee tee_;
  std::streambuf* old_;
};

constexpr const char* kReserved[] = {vok::scenario::kSessionFactory, vok::scenario::kModelFactory,
                                     vok::scenario::kSelectionFactory, vok::scenario::kUpdateReportFactory};

constexpr const char kNoView[] = "the document has no view: the modeler gives no mesh";

}  // namespace

WorkbenchHost::WorkbenchHost(std::ostream& report, std::string name, std::string text, const std::vector<Step>& ran,
                             std::vector<std::string> factories, Sequence* sequence, WorkbenchHooks hooks)
    : report_(report),
      name_(std::move(name)),
      text_(std::move(text)),
      factories_(std::move(factories)),
      sequence_(sequence),
      hooks_(std::move(hooks)) {
  if (!text_.empty() && text_.back() != '\n') text_ += '\n';
  for (const Step& s : ran) Track(s);
}

void WorkbenchHost::Track(const Step& step) {
  const auto& a = step.args;
  if (step.verb == Verb::Agent) {
    std::erase_if(agents_, [&](const auto& e) { return e.name == a[0]; });
    agents_.push_back({a[0], a[1], std::string(Sequence::kScenario)});
  } else if (step.verb == Verb::Command) {
    std::erase_if(agents_, [&](const auto& e) { return e.kind == "command" && e.name == a[0]; });
    agents_.push_back({a[0], "command", a[0]});
  } else if (step.verb == Verb::Drop) {
    std::erase_if(agents_, [&](const auto& e) {
      return e.name == a[0] && (step.ofCommand ? e.kind == "command" : e.kind != "command");
    });
  }
}

vok::workbench::StepResult WorkbenchHost::RunLine(const std::string& line) {
  vok::workbench::StepResult r;
  std::string error;
  Step step;
  {
    // Read against every line that ran: the names it uses must have been made.
    vok::scenario::Result read = vok::scenario::Read(text_ + line + "\n");
    if (!read.ok()) {
      error = vok::scenario::Describe(name_, read.errors.back());
    } else if (read.steps.empty() || read.steps.back().text != line) {
      error = name_ + ": '" + line + "' is not one step";
    } else {
      step = std::move(read.steps.back());
      if (step.verb == Verb::Command) {
        const std::string& f = step.args[0];
        if (std::find(std::begin(kReserved), std::end(kReserved), f) != std::end(kReserved))
          error = vok::scenario::Describe(name_, {step.line, "'" + f + "' is a factory of the host's scenario commands"});
        else if (!VOKFillDictionary::FindFactory(f.c_str()))
          error = vok::scenario::Describe(name_, {step.line, "no factory '" + f + "' is registered"});
      }
    }
  }
  if (!error.empty()) {
    r.error = error;
    r.output = error + "\n";
    std::cerr << error << '\n';
    return r;
  }
  std::string diagram;
  if (sequence_) sequence_->Tap(&diagram);
  {
    Capture capture(report_, r.output);
    report_ << "line " << step.line << ": " << step.text << '\n';
    bool ok = false;
    try {
      ok = hooks_.step(step, error);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      error = std::string("an exception escaped: ") + e.what();
    } catch (...) {
      error = "an exception escaped";
    }
    r.ok = ok;
  }
  if (sequence_) {
    sequence_->Tap(nullptr);
    r.sequence = sequence_->Excerpt(diagram);
  }
  if (!r.ok) {
    r.error = vok::scenario::Describe(name_, {step.line, error});
    r.output += r.error + "\n";
    std::cerr << r.error << '\n';
    return r;
  }
  text_ += line + "\n";
  Track(step);
  vok::scenario::StepCall::Verdict v = hooks_.verdict();
  if (v.reported && (step.verb == Verb::Pick || step.verb == Verb::SelectList || step.verb == Verb::Select ||
                     step.verb == Verb::Acquire)) {
    r.verdict = true;
    r.accepted = v.accepted;
    r.value = v.value;
    r.agentError = v.error;
    r.context = v.context;
    r.featurized = v.featurized;
  }
  return r;
}

std::vector<vok::workbench::AgentEntry> WorkbenchHost::Agents() {
  std::vector<vok::workbench::AgentEntry> all;
  std::vector<std::pair<std::string, VOKCommand*>> alive = hooks_.commands();
  for (const auto& e : agents_) {
    if (e.kind != "command") {
      all.push_back(e);
      continue;
    }
    auto it = std::find_if(alive.begin(), alive.end(), [&](const auto& c) { return c.first == e.name; });
    if (it == alive.end()) continue;
    for (const std::string& agent : it->second->DialogAgentNames())
      all.push_back({e.name + "." + agent, "dialog", e.name});
  }
  return all;
}

bool WorkbenchHost::RayPick(const vok::workbench::Ray&, std::string&, std::string& error) {
  error = kNoView;
  return false;
}

bool WorkbenchHost::Describe(const std::string&, std::vector<std::string>&, std::string& error) {
  error = kNoView;
  return false;
}

vok::workbench::ViewFrames WorkbenchHost::View(bool full) {
  vok::workbench::ViewFrames frames;
  // No mesh yet: a full view is an empty one.
  if (full) {
    frames.binary.push_back(vok::workbench::EncodeMarker(vok::workbench::FrameKind::Reset));
    frames.binary.push_back(vok::workbench::EncodeMarker(vok::workbench::FrameKind::End));
  }
  return frames;
}

}  // namespace vok::host
