#pragma once
// The run of a scenario as a Mermaid sequence diagram: who calls whom, in
// order. Participants are the framework, the commands (the scenario session
// "scenario", the update command, a user's commands), the agents (a command's
// dialog agents as <command>.<agent>) and the services instances (svcN),
// each declared where it first takes part. The diagram is written as the run
// goes: it holds only the participants' and the contexts' names.
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vok::host {

class Sequence {
 public:
  static constexpr std::string_view kFramework = "Framework";
  static constexpr std::string_view kScenario = "scenario";
  // The update command, whose services calls say when one is made.
  static constexpr std::string_view kUpdateCommand = "VOKPrtUpdateCom";

  // Writes the diagram to `out`, which must outlive it (errors show in
  // ferror(out)); a null `out`: the diagram goes to the tap only.
  explicit Sequence(std::FILE* out);

  // A note beside the framework, e.g. the scenario line a step runs.
  void Note(std::string_view text);
  // A note over one participant ("destroyed").
  void NoteOver(std::string_view participant, std::string_view text);
  // A call, and an answer.
  void Call(std::string_view from, std::string_view to, std::string_view text);
  void Answer(std::string_view from, std::string_view to, std::string_view text);

  // Whom the services calls that follow come from when their context does
  // not tell, and the prefix given to the agents whose contexts are made
  // meanwhile ("VOKFooCom." while a user's command is made).
  void SetCaller(std::string_view participant, std::string_view agentPrefix = {});
  // One services call as the services trace it:
  // "svc2: CheckPath(ctx2, Bracket/PartBody, 0) -> refused: not a feature".
  // The caller is the owner of the context it names, else the current caller.
  void Services(std::string_view line);

  // Also hands every line written from now on to `tap` (null: to none),
  // each followed by a newline.
  void Tap(std::string* tap) { tap_ = tap; }
  // A diagram of `lines`, lines this diagram wrote (as a tap received them),
  // alone: the declarations of the participants they name that were
  // declared before them, then the lines as they are.
  std::string Excerpt(std::string_view lines) const;

 private:
  const std::string& Id(std::string_view participant);
  void Arrow(std::string_view from, std::string_view arrow, std::string_view to, std::string_view text);
  void Put(const std::string& line);

  std::FILE* out_;
  std::string* tap_ = nullptr;
  std::unordered_map<std::string, std::string> ids_;  // participant -> its id in the diagram
  std::unordered_map<std::string, std::string> contexts_;  // "ctx3" -> the participant it was made for
  std::string caller_;
  std::string agentPrefix_;
};

}  // namespace vok::host
