/*
 * Writes a Mermaid sequence diagram one line at a time, and cuts stretches of it out again as
 * diagrams of their own. Each participant gets a short id when it is first named, and its
 * declaration goes out before the line that names it. A services trace line is split into
 * instance, call and result, and its caller is found from the context it names, so the owner
 * recorded when a context is created decides who later calls with it come from. Every line leaves
 * through one function, which feeds the file and the tap alike.
 */
#include "VOKSequence.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace vok::host {

namespace {

// Mermaid reads ';' as the end of a statement and '#' as the start of an
// entity: both are written as entities.
std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == ';') out += "#59;";
    else if (c == '#') out += "#35;";
    else if (c == '\n' || c == '\r') out += ' ';
    else out += c;
  }
  return out;
}

// The context a call names first ("ctx2" of "CheckPath(ctx2, ...)"), or "".
std::string_view FirstContext(std::string_view text) {
  // Digits are required: "ctx12, 0)" gives "ctx12", while "ctx, 0)" gives "". The view returned
  // points into `text`.
  if (text.substr(0, 3) != "ctx") return {};
  std::size_t end = 3;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  return end > 3 ? text.substr(0, end) : std::string_view();
}

}  // namespace

Sequence::Sequence(std::FILE* out) : out_(out), caller_(kScenario) {
  if (out_) std::fputs("sequenceDiagram\n", out_);
  // Declared up front, so these two are p1 and p2 whatever the run does first. No tap is set yet,
  // so only the file receives them.
  Id(kFramework);
  Id(kScenario);
}

// The new entry is already counted when the number is taken, so ids start at p1. The declaration
// is written here, before the caller's own line, which is still being put together. The reference
// stays good when later participants are added, since an unordered_map does not move its elements.
const std::string& Sequence::Id(std::string_view participant) {
  auto [it, made] = ids_.try_emplace(std::string(participant));
  if (made) {
    // Room for "p", the 20 digits of the largest 64-bit count and the terminating null.
    char id[24];
    std::snprintf(id, sizeof id, "p%zu", ids_.size());
    it->second = id;
    std::string line("    participant ");
    line.append(it->second).append(" as ").append(Escaped(participant));
    Put(line);
  }
  return it->second;
}

void Sequence::Note(std::string_view text) {
  std::string line("    Note right of ");
  line.append(Id(kFramework)).append(": ").append(Escaped(text));
  Put(line);
}

void Sequence::NoteOver(std::string_view participant, std::string_view text) {
  std::string line("    Note over ");
  line.append(Id(participant)).append(": ").append(Escaped(text));
  Put(line);
}

void Sequence::Arrow(std::string_view from, std::string_view arrow, std::string_view to, std::string_view text) {
  std::string line("    ");
  line.append(Id(from)).append(arrow).append(Id(to)).append(": ").append(Escaped(text));
  Put(line);
}

void Sequence::Call(std::string_view from, std::string_view to, std::string_view text) { Arrow(from, "->>", to, text); }
void Sequence::Answer(std::string_view from, std::string_view to, std::string_view text) {
  Arrow(from, "-->>", to, text);
}

// Holds until the next call. Leaving out `agentPrefix` clears the one set before.
void Sequence::SetCaller(std::string_view participant, std::string_view agentPrefix) {
  caller_ = participant;
  agentPrefix_ = agentPrefix;
}

// For "svc2: CheckPath(ctx2, Bracket/PartBody, 0) -> refused: not a feature", the instance is
// "svc2", the operation "CheckPath", the arguments "ctx2, Bracket/PartBody, 0)" and the result
// "refused: not a feature". Only the first ": " splits, so a colon in the result does no harm. A
// line without ": " becomes a plain note.
void Sequence::Services(std::string_view line) {
  std::size_t colon = line.find(": ");
  if (colon == std::string_view::npos) return Note(line);
  std::string_view instance = line.substr(0, colon);
  std::string_view rest = line.substr(colon + 2);
  std::size_t arrow = rest.find(" -> ");
  std::string_view call = rest.substr(0, arrow);
  std::string_view result = arrow == std::string_view::npos ? std::string_view() : rest.substr(arrow + 4);
  std::size_t open = call.find('(');
  std::string_view operation = call.substr(0, open);
  std::string_view arguments = open == std::string_view::npos ? std::string_view() : call.substr(open + 1);

  std::string caller = caller_;
  // No context exists yet to tell the owner, so the agent's name is the caller: with the prefix
  // "VOKFooCom.", CreateAgentContext(Face) comes from "VOKFooCom.Face".
  if (operation == "CreateAgentContext") {
    caller = agentPrefix_;
    caller.append(arguments.substr(0, arguments.find(')')));
  } else if (std::string_view ctx = FirstContext(arguments); !ctx.empty()) {
    auto owner = contexts_.find(std::string(ctx));
    if (owner != contexts_.end()) caller = owner->second;
  }
  // An update context is made by an update command: one that another
  // command made (its caller here) is a participant of its own.
  if (operation.substr(0, 19) == "CreateUpdateContext" && caller != kUpdateCommand) {
    std::string made = std::string(kUpdateCommand) + " (made by " + caller + ")";
    Call(caller, made, "new " + std::string(kUpdateCommand));
    // From here on the new participant is the caller, so the context is recorded as its own and
    // later calls naming that context start from it.
    caller = std::move(made);
  }
  // A creation that returned no context, such as a refused one, records nothing. A context name
  // that is given out again takes its new owner.
  if (operation.substr(0, 6) == "Create")
    if (std::string_view made = FirstContext(result); !made.empty()) contexts_[std::string(made)] = caller;

  Call(caller, instance, call);
  if (arrow != std::string_view::npos) Answer(instance, caller, result);
  // An update command releases its context when it is destroyed; one the
  // host did not make shows no other sign of it.
  if (operation == "ReleaseUpdateContext" && caller != kUpdateCommand && caller.rfind(kUpdateCommand, 0) == 0)
    NoteOver(caller, "destroyed");
}

void Sequence::Put(const std::string& line) {
  if (tap_) tap_->append(line).append("\n");
  if (!out_) return;
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fputc('\n', out_);
}

std::string Sequence::Excerpt(std::string_view lines) const {
  // A participant is named as "    <id>->>", "-->><id>: " or "of/over <id>: ".
  auto names = [](std::string_view line, const std::string& id) {
    // A line without ": ", such as a declaration, is cut to its first character here (npos + 2
    // wraps to 1) and so names nobody.
    line = line.substr(0, line.find(": ") + 2);  // not the text: a call's text may hold anything
    for (std::size_t at = line.find(id); at != std::string_view::npos; at = line.find(id, at + 1)) {
      char before = at ? line[at - 1] : ' ';
      std::size_t end = at + id.size();
      char after = end < line.size() ? line[end] : ':';
      // Both neighbours are checked so that p1 is not found inside p12: there the character after
      // it is '2'.
      if ((before == ' ' || before == '>') && (after == ':' || after == '-')) return true;
    }
    return false;
  };
  std::vector<std::pair<std::size_t, std::string>> declared;  // by number: p1, p2, ...
  for (const auto& [participant, id] : ids_) {
    std::string declaration = "    participant " + id + " as " + Escaped(participant);
    // The newline is part of the search, so that a declaration ending in "svc1" is not taken for
    // one ending in "svc10".
    if (lines.find(declaration + "\n") != std::string_view::npos) continue;  // declared among the lines
    bool named = false;
    for (std::size_t start = 0; start < lines.size() && !named;) {
      std::size_t end = lines.find('\n', start);
      if (end == std::string_view::npos) end = lines.size();
      named = names(lines.substr(start, end - start), id);
      start = end + 1;
    }
    // Sorted by number and not by text, so that p2 comes before p10 and the participants keep the
    // order they have in the whole diagram; `ids_` itself has no order.
    if (named) declared.emplace_back(std::stoul(id.substr(1)), std::move(declaration));
  }
  std::sort(declared.begin(), declared.end());
  std::string out = "sequenceDiagram\n";
  for (const auto& d : declared) out.append(d.second).append("\n");
  out.append(lines);
  return out;
}

}  // namespace vok::host
