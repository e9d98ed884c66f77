#!/bin/sh
# Moves test code from the recorder's former API to the current one: the class
# name VOKRecordingServices becomes VOKServicesRecorder, operations named by
# text become VOKServicesRecorder::Op values, behaviourBitsOut becomes
# behaviorBitsOut, and the recorder's former internal Record("test", ...) a
# Note. Edits the given files in place; running it twice changes nothing.
#
#   testkit/migrate-recorder-ops.sh $(grep -rlE 'VOKRecordingServices|VOKServicesRecorder' tests)
#
# Files that define an Op of their own get the qualified VOKServicesRecorder::Op::X;
# the others get Op::X and a `using Op = VOKServicesRecorder::Op;`. Tables
# whose rows hold an operation as a text need their field's type changed to Op
# where the compiler says so (a few common shapes are handled here).
OPS='CreateAgentContext|ReleaseAgentContext|DecodeNotification|StoreValue|PrecheckFunctionalPath|CheckPath|ProcessPath|InitValueToSelect|DecodePath|GiveSelectedElement|DisableTreeSelection|EnableTreeSelection|GetAgentBehavior|SetImportMode|ElementInContext|FeaturizedElement|SetImportApplicativeId|HowManyElementsCreated|CreateUpdateContext|CreateUpdateContextFromName|RunUpdate|ReleaseUpdateContext'
#
# A symbolic link's target is edited (the link stays a link), a file keeps its
# inode and permissions, and every argument is a file name even when it starts
# with "-". A file that cannot be read or written is reported and the script
# ends with status 1 after the others.
set -u
status=0
work=$(mktemp) || exit 1
trap 'rm -f "$work"' EXIT
for f in "$@"; do
  target=$(readlink -f -- "$f") && [ -f "$target" ] || {
    echo "migrate-recorder-ops: $f: not a file" >&2
    status=1
    continue
  }
  OPS=$OPS perl -0p -e '
    my $ops = $ENV{OPS};
    s/VOKRecordingServices/VOKServicesRecorder/g;
    s/\bbehaviourBitsOut\b/behaviorBitsOut/g;
    s/((?:\.|->))Record\("test", "([^"]+)", (.*?), nullptr\);/$1Note("$2(" + $3 + ")");/g;
    my $q = /enum class Op\b/ ? "VOKServicesRecorder::Op::" : "Op::";
    # Every text that is exactly an operation name names that operation.
    s/std::string\("($ops)"\)/$q$1/g;
    s/"($ops)"/$q$1/g;
    # Shapes of tables seen in this tree: a field holding the operation.
    s/const char\* name;(\s*\/\/ the operation that throws)/Op op;$1/g;
    s/const char\* (op|operation);(\s*\/\/ (?:throws at|the creating call))/Op $1;$2/g;
    s/\[\]\(const char\* op, Act act\)/[](Op op, Act act)/g;
    s/(\.On\()c\.name(\)\.throws)/$1c.op$2/g;
    s/(thrown\.operation, )c\.name\b/$1c.op/g;
    s/(ServicesThrow, testing::ValuesIn\(ThrowCases\(\)\),\s*\[\]\(const auto& info\) \{ return )std::string\(info\.param\.name\)/$1std::string(VOKServicesRecorder::OpName(info.param.op))/g;
    s/std::string\(([\w.]+)\) ([!=]=) ((?:VOKServicesRecorder::)?Op::)/$1 $2 $3/g;
    if (/\bOp::(?:$ops)\b/ && $q eq "Op::" && !/using Op = [A-Za-z:]*Op;/) {
      s/^(using Out = [^\n]*;\n)/$1using Op = VOKServicesRecorder::Op;\n/m
        or s/^(namespace [a-z:]*\s*\{\n)/$1\nusing Op = VOKServicesRecorder::Op;\n/m
        or s/\A((?:.*\n)*#include [^\n]*\n)/$1\nusing Op = VOKServicesRecorder::Op;\n/;
    }
  ' -- "$target" >"$work" || {
    echo "migrate-recorder-ops: $f: cannot be read" >&2
    status=1
    continue
  }
  cmp -s "$work" "$target" && continue
  cat "$work" >"$target" || {
    echo "migrate-recorder-ops: $f: cannot be written" >&2
    status=1
  }
done
exit "$status"
