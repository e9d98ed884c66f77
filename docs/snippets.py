#!/usr/bin/env python3
"""Keeps the guides' code blocks equal to the compiled code they show.

A guide shows code from a source file that the build compiles and the tests
run; the Markdown names the source and the snippet just above the block:

    <!-- snippet: examples/guides/VOKGuideCommands.cpp construct-agents -->
    ```cpp
    ...
    ```

and the source marks the snippet with `// snippet-begin: <name>` and
`// snippet-end: <name>` lines (left out of the block, the common indentation
removed). The block starts with the includes the snippet needs, named on its
begin line:

    // snippet-begin: valuation includes: VOKFeatureAgent.h VOKSO.h

Each named header must be one the source includes, shown as the source
spells it; and a header of this tree that the source includes is needed
when the snippet names something it declares (a class, namespace, constant,
identifier), so that leaving it off the list is an error too.

    snippets.py check <guide.md>...   fail when a block differs from its
                                      source, names a missing snippet, or is a
                                      C++ block that shows no compiled source
    snippets.py write <guide.md>...   rewrite the blocks from their sources
"""
import os
import re
import sys
import textwrap

MARKER = re.compile(r'^<!-- snippet: (\S+) (\S+) -->$')
ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), '..'))


BEGIN = re.compile(r'^\s*// snippet-begin: (\S+)(?: includes: (.*))?$')
INCLUDE = re.compile(r'^\s*#include\s+([<"])([^>"]+)[>"]')
# Where the headers of this tree live, to learn what each declares.
HEADER_DIRS = ['interfaces', 'services', 'agents', 'commands', 'registration', 'platform/runtime',
               'platform/framework', 'testkit', 'examples/minimal-services', 'examples/commandmodule']
DECLARED = [
    # Not a declaration alone (`class VOKSO;` names a class another header declares).
    re.compile(r'\b(?:class|struct|namespace)\s+(?:ExportedBy\w+\s+)?([A-Za-z_]\w*)(?!\s*;)\b(?!\s*;)'),
    re.compile(r'\busing\s+([A-Za-z_]\w*)\s*='),
    re.compile(r'^\s*#define\s+([A-Za-z_]\w*)', re.M),
    re.compile(r'\b([A-Za-z_]\w*)\s*\[\]\s*='),
    re.compile(r'^\s*extern\b[^;(]*?\b([A-Za-z_]\w*)\s*;', re.M),
]


def declared_names(header):
    for d in HEADER_DIRS:
        path = os.path.join(ROOT, d, header)
        if os.path.isfile(path):
            text = open(path, encoding='utf-8').read()
            # Comments declare nothing ("the class of the model" names no class "of").
            text = re.sub(r'//[^\n]*|/\*.*?\*/', '', text, flags=re.S)
            names = set()
            for pattern in DECLARED:
                names.update(pattern.findall(text))
            names.add(os.path.splitext(header)[0])
            return names - {'vok', 'detail', 'std'}
    return set()


def extract(source, name):
    path = os.path.join(ROOT, source)
    if not os.path.isfile(path):
        raise LookupError('%s: no such source' % source)
    lines = open(path, encoding='utf-8').read().split('\n')
    begin = [i for i, l in enumerate(lines) if BEGIN.match(l) and BEGIN.match(l).group(1) == name]
    end = [i for i, l in enumerate(lines) if l.strip() == '// snippet-end: ' + name]
    if len(begin) != 1 or len(end) != 1 or end[0] <= begin[0]:
        raise LookupError('%s: snippet "%s" is not marked once with snippet-begin/-end' % (source, name))
    body = [l for l in lines[begin[0] + 1:end[0]] if not re.match(r'^\s*// snippet-(begin|end): ', l)]
    body = textwrap.dedent('\n'.join(body)).strip('\n').split('\n')

    # The includes: as the source spells them, each one it has.
    spelled = {}
    for l in lines:
        m = INCLUDE.match(l)
        if m:
            spelled[m.group(2)] = '#include %s%s%s' % (m.group(1), m.group(2), '>' if m.group(1) == '<' else '"')
    listed = (BEGIN.match(lines[begin[0]]).group(2) or '').split()
    for header in listed:
        if header not in spelled:
            raise LookupError('%s: snippet "%s" shows #include %s, which the source does not include'
                              % (source, name, header))
    code = '\n'.join(l.split('//')[0] for l in body)
    words = set(re.findall(r'[A-Za-z_]\w*', code))
    for header, line in spelled.items():
        if line.startswith('#include "') and header not in listed:
            used = sorted(declared_names(header) & words)
            if used:
                raise LookupError('%s: snippet "%s" uses %s but does not show %s (add it after "includes:")'
                                  % (source, name, used[0], line))
    if not listed:
        return body
    return [spelled[h] for h in listed] + [''] + body


def process(guide, write):
    errors = []
    lines = open(guide, encoding='utf-8').read().split('\n')
    out = []
    i = 0
    while i < len(lines):
        line = lines[i]
        m = MARKER.match(line)
        if m:
            out.append(line)
            i += 1
            if i >= len(lines) or lines[i].strip() != '```cpp':
                errors.append('%s:%d: the snippet marker is not followed by a ```cpp block' % (guide, i))
                continue
            j = i + 1
            while j < len(lines) and lines[j].strip() != '```':
                j += 1
            shown = lines[i + 1:j]
            try:
                wanted = extract(m.group(1), m.group(2))
            except LookupError as e:
                errors.append('%s:%d: %s' % (guide, i, e))
                wanted = shown
            if shown != wanted and not write:
                errors.append('%s:%d: the block differs from %s [%s]; run scripts/checks/guides.sh --write'
                              % (guide, i + 1, m.group(1), m.group(2)))
            out.append('```cpp')
            out.extend(wanted if write else shown)
            out.append('```')
            i = j + 1
            continue
        if line.strip() == '```cpp':
            errors.append('%s:%d: a C++ block without a snippet marker is not compiled' % (guide, i + 1))
        out.append(line)
        i += 1
    if write:
        open(guide, 'w', encoding='utf-8').write('\n'.join(out))
    return errors


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ('check', 'write'):
        sys.stderr.write(__doc__)
        return 2
    errors = []
    for guide in sys.argv[2:]:
        errors.extend(process(guide, sys.argv[1] == 'write'))
    for e in errors:
        sys.stderr.write(e + '\n')
    return 1 if errors else 0


if __name__ == '__main__':
    sys.exit(main())
