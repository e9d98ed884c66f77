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
removed).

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


def extract(source, name):
    path = os.path.join(ROOT, source)
    if not os.path.isfile(path):
        raise LookupError('%s: no such source' % source)
    lines = open(path, encoding='utf-8').read().split('\n')
    begin = [i for i, l in enumerate(lines) if l.strip() == '// snippet-begin: ' + name]
    end = [i for i, l in enumerate(lines) if l.strip() == '// snippet-end: ' + name]
    if len(begin) != 1 or len(end) != 1 or end[0] <= begin[0]:
        raise LookupError('%s: snippet "%s" is not marked once with snippet-begin/-end' % (source, name))
    body = [l for l in lines[begin[0] + 1:end[0]] if not re.match(r'^\s*// snippet-(begin|end): ', l)]
    return textwrap.dedent('\n'.join(body)).strip('\n').split('\n')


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
