#!/usr/bin/env python3
"""Presents the plain `//` comments of our public headers to Doxygen.

The headers document themselves in plain line comments:

    // What the function does, with its references and nulls.
    long Function(int argument);
    int member = 0;  // what the member holds

This filter rewrites, for Doxygen only (the headers stay as they are):

- the first comment block of the file (after `#pragma once`) into the file's
  own documentation (`\\file`); when that block sits directly above a
  declaration, it documents that declaration too;
- a comment block directly above a declaration, at file, namespace, class or
  enumeration level (never inside a function body or a macro), into that
  declaration's documentation;
- a trailing comment after a member or an enumerator into that member's;
- `= delete` members into "Deleted." (they are not part of what can be called);
- the interface declaration macros (VOK_DECLARE_INTERFACE, VOK_DECLARE_HANDLE)
  into the members they declare, documented, on the same line, so that the
  reference shows what a command author can call.

Text meant for Doxygen commands is escaped (`@`, `<`, `>`, `#` and `\\`
outside code spans), so a comment reads as written. Line numbers are kept: a
warning names the header's own line.

Usage (Doxygen's INPUT_FILTER): doxygen-filter.py <header>  -> stdout
"""
import os
import re
import sys

SCOPE_WORDS = re.compile(r'\b(class|struct|union|enum|namespace)\b|extern\s+"C"')
COMMENT_ONLY = re.compile(r'^(\s*)//(.*)$')
SECTION_RULE = re.compile(r'^\s*-{3}.*-{3,}\s*$')
ACCESS = re.compile(r'^\s*(public|protected|private)\s*:\s*$')


def escape(text):
    """Escapes Doxygen's command characters outside `code spans` and
    "quoted text" (which Doxygen shows as written)."""
    out, k, plain = [], 0, ''
    while k < len(text):
        ch = text[k]
        close = text.find(ch, k + 1) if ch in '`"' else -1
        if close > k:
            out.append(escape_plain(plain))
            plain = ''
            out.append(text[k:close + 1])
            k = close + 1
            continue
        plain += ch
        k += 1
    out.append(escape_plain(plain))
    return ''.join(out)


def escape_plain(p):
    p = p.replace('\\', '\\\\').replace('@', '\\@').replace('#', '\\#')
    return p.replace('<', '&lt;').replace('>', '&gt;').replace('%', '\\%')


def strip_strings(code):
    """The code with string and character literals emptied (for brace counts)."""
    return re.sub(r'"(\\.|[^"\\])*"|\'(\\.|[^\'\\])*\'', '""', code)


def split_trailing(line):
    """(code, comment text) for a line of code with a trailing // comment
    (outside string and character literals); (line, None) otherwise."""
    quote = None
    k = 0
    while k < len(line):
        ch = line[k]
        if quote:
            if ch == '\\':
                k += 1
            elif ch == quote:
                quote = None
        elif ch in '"\'':
            quote = ch
        elif line.startswith('//', k):
            if not line[:k].strip():
                return line, None
            return line[:k], line[k + 2:]
        k += 1
    return line, None


def interface_members(itf):
    d = []
    d.append(' public: ')
    d.append('/** An empty interface object (interfaces are made by their implementations). */ %s(); ' % itf)
    d.append('/** A copy: a new object with its own single reference. */ %s(const %s& other); ' % (itf, itf))
    d.append('/** As the copy (the base has no move members). */ %s(%s&& other); ' % (itf, itf))
    d.append('/** Destroys the interface object. */ ~%s() override; ' % itf)
    d.append('/** Assigns as VOKBaseUnknown does: the reference count stays. */ %s& operator=(const %s& other); ' % (itf, itf))
    d.append('/** As the copy assignment. */ %s& operator=(%s&& other); ' % (itf, itf))
    d.append('/** The identifier IID_%s itself. */ static const GUID& ClassId(); ' % itf)
    d.append('/** The name held by the meta-class, "%s". */ static const char* ClassName(); ' % itf)
    d.append('/** The meta-class, made at first need under the runtime lock. */ static VOKMetaClass* MetaObject(); ')
    d.append(' private: ')
    return ''.join(d)


def handle_class(itf):
    d = []
    d.append('/** Counted handle on the %s interface: a VOKBaseUnknown_var that holds the %s interface '
             'of whatever it is given (null when that object does not offer it). */ ' % (itf, itf))
    d.append('class %s_var : public VOKBaseUnknown_var { public: ' % itf)
    d.append('/** A null handle. */ %s_var() noexcept = default; ' % itf)
    d.append('/** Holds `object`\'s %s interface with a reference of its own, or null. */ %s_var(VOKBaseUnknown* object); ' % (itf, itf))
    d.append('/** Holds the %s interface of what `other` holds, with a reference of its own, or null. */ %s_var(const VOKBaseUnknown_var& other); ' % (itf, itf))
    d.append('/** Takes its own reference on what `other` holds. */ %s_var(const %s_var& other); ' % (itf, itf))
    d.append('/** Takes over `other`\'s reference; `other` becomes null. */ %s_var(%s_var&& other) noexcept; ' % (itf, itf))
    d.append('/** Drops the held reference. */ ~%s_var(); ' % itf)
    d.append('/** Takes its own reference on what `other` holds, drops the old one. */ %s_var& operator=(const %s_var& other); ' % (itf, itf))
    d.append('/** Takes over `other`\'s reference, drops the old one. */ %s_var& operator=(%s_var&& other) noexcept; ' % (itf, itf))
    d.append('/** Holds `object`\'s %s interface (or null), drops the old reference. */ %s_var& operator=(VOKBaseUnknown* object); ' % (itf, itf))
    d.append('/** Holds the %s interface of what `other` holds (or null), drops the old reference. */ %s_var& operator=(const VOKBaseUnknown_var& other); ' % (itf, itf))
    d.append('/** The interface; throws VOKNullHandleError when the handle is null. */ %s* operator->() const; ' % itf)
    d.append('/** The interface, no reference for the caller; null when the handle is null. */ operator %s*() const noexcept; ' % itf)
    d.append('}')
    return ''.join(d)


def class_description(cls):
    d = []
    d.append(' public: ')
    d.append('/** The meta-class of %s (the object\'s own class); nothing of the object is used. */ '
             'VOKMetaClass* GetMetaObject() const override; ' % cls)
    d.append('/** The class name held by the meta-class, "%s". */ const char* IsA() const override; ' % cls)
    d.append('/** 1 when `className` names %s or one of its bases, else 0. */ '
             'int IsAKindOf(const char* className) const override; ' % cls)
    d.append('/** The identifier of %s\'s meta-class. */ static const GUID& ClassId(); ' % cls)
    d.append('/** The class name, "%s". */ static const char* ClassName(); ' % cls)
    d.append('/** The meta-class of %s, made at first need and kept for the life of the process. */ '
             'static VOKMetaClass* MetaObject(); ' % cls)
    d.append('/** The class\'s maker by name: null for a class that is not made by name. */ '
             'static VOKBaseUnknown* CreateItself(); ')
    d.append(' public: ')
    return ''.join(d)


MACROS = re.compile(r'^\s*(VOK_DECLARE_INTERFACE|VOK_DECLARE_CLASS_DESCRIPTION|VOK_DECLARE_HANDLE)\(')


def expand_macros(line):
    m = re.match(r'^(\s*)VOK_DECLARE_CLASS_DESCRIPTION\((\w+)\)\s*;?\s*$', line)
    if m:
        return m.group(1) + class_description(m.group(2))
    m = re.match(r'^(\s*)VOK_DECLARE_INTERFACE\((\w+)\)\s*$', line)
    if m:
        return m.group(1) + interface_members(m.group(2))
    m = re.match(r'^(\s*)VOK_DECLARE_HANDLE\((\w+),\s*\w+\)\s*;\s*$', line)
    if m:
        return m.group(1) + handle_class(m.group(2)) + ';'
    return None


def split_args(text):
    """The top-level comma-separated arguments of `text` (without its outer parentheses)."""
    args, depth, cur = [], 0, ''
    for ch in text:
        if ch in '(<[':
            depth += 1
        elif ch in ')>]':
            depth -= 1
        if ch == ',' and depth == 0:
            args.append(cur.strip())
            cur = ''
        else:
            cur += ch
    args.append(cur.strip())
    return args


def mock_method(statement):
    """A GoogleMock MOCK_METHOD(result, Name, (parameters), (specs)) statement
    as the declaration it makes, documented as the mocked operation."""
    inner = statement[statement.index('(') + 1:statement.rindex(')')]
    args = split_args(inner)
    if len(args) < 3:
        return None
    result, name, params = args[0], args[1], args[2]
    specs = args[3].strip('()') if len(args) > 3 else ''
    quals = ' '.join(q.strip() for q in specs.split(',') if q.strip() in ('const', 'override', 'noexcept'))
    return '/** The mocked %s: what the test expects of it (EXPECT_CALL), or the default action. */ %s %s%s %s;' % (
        name, result, name, params, quals)


def is_declaration(line):
    s = line.strip()
    if not s or s.startswith('//') or s.startswith('#include') or s.startswith('#pragma'):
        return False
    if s.startswith('#') and not s.startswith(('#define', '#ifndef')):
        return False  # a guard (#ifndef X / #define X) passes the comment to its #define
    if ACCESS.match(line) or s in ('{', '}', '};'):
        return False
    return True


def doc_lines(block, style='///'):
    out = []
    for indent, text in block:
        if SECTION_RULE.match('//' + text) or re.match(r'^\s*-{3}', text):
            out.append(indent + '//' + text)  # a section heading, not documentation
        else:
            out.append(indent + style + escape(text))
    return out


def filter_lines(lines, stem):
    out = []
    stack = []  # one entry per open brace: True for a scope, False for a body
    in_macro = False
    block = []  # pending comment block: (indent, text)
    first_block_done = False
    pending_scope = False  # a scope keyword seen, its brace not yet
    file_text = []  # the file comment, for the class named as the file
    seen_code = False  # a declaration seen (the file comment comes before)
    i = 0

    def at_scope_level():
        return all(stack)

    def flush_block(next_line):
        nonlocal first_block_done
        if not block:
            return
        documents = (next_line is not None and is_declaration(next_line) and at_scope_level()
                     and not MACROS.match(next_line))  # the expansion documents its members
        if not first_block_done and not stack and not seen_code:
            # The file's own documentation (\file with no name, at the end of
            # the block, names this file), and the declaration's when one follows.
            first_block_done = True
            texts = [escape(t) for _, t in block]
            if not documents:
                file_text.extend(texts)
            lines_out = [indent + ' ' + t for (indent, _), t in zip(block, texts)]
            lines_out[0] = block[0][0] + '/** ' + texts[0]
            lines_out[-1] += ' \\file */'
            if documents:
                lines_out[-1] += ' /** ' + ' '.join(texts) + ' */'
            out.extend(lines_out)
        elif documents:
            out.extend(doc_lines(block))
        else:
            out.extend(indent + '//' + text for indent, text in block)
        block.clear()

    # Helper macros defined and #undef'd around a declaration: a comment above
    # them belongs to that declaration.
    defined, local_macros = {}, set()
    for n, l in enumerate(lines):
        d = re.match(r'^\s*#\s*(define|undef)\s+(\w+)', l)
        if d and d.group(1) == 'define':
            defined.setdefault(d.group(2), n)
        elif d and d.group(2) in defined:
            local_macros.add(d.group(2))  # #undef'd after its #define

    while i < len(lines):
        line = lines[i].rstrip('\n')
        i += 1
        lm = re.match(r'^\s*#\s*(define|undef)\s+(\w+)', line)
        if lm and lm.group(2) in local_macros and not line.endswith('\\'):
            out.append(line)
            continue
        if in_macro:
            out.append(line)
            in_macro = line.endswith('\\')
            continue
        m = COMMENT_ONLY.match(line)
        if m:
            if at_scope_level():
                block.append((m.group(1), m.group(2)))
            else:
                out.append(line)
            continue
        prefix = ''
        if (not block and file_text and not stack
                and re.match(r'^(class|struct|enum)\s+(\w+\s+)?%s\b(?!\s*;)' % re.escape(stem), line)
                and not (out and out[-1].strip().startswith('///'))):
            # The header's opening comment describes the class of its name.
            prefix = '/** ' + ' '.join(file_text) + ' */ '
            file_text.clear()
        flush_block(line)
        if line.strip() and not line.lstrip().startswith(('#include', '#pragma')):
            seen_code = True
        if line.lstrip().startswith('#'):
            out.append(line)
            in_macro = line.endswith('\\')
            continue
        if at_scope_level() and re.match(r'^\s*MOCK_METHOD\(', line):
            # Gather the whole statement; the continuation lines stay empty.
            statement, extra = line, 0
            while statement.count('(') > statement.count(')') and i < len(lines):
                statement += ' ' + lines[i].strip()
                i += 1
                extra += 1
            declared = mock_method(statement)
            if declared is not None:
                out.append(re.match(r'^\s*', line).group(0) + declared)
                out.extend([''] * extra)
                continue
            i -= extra
        expanded = expand_macros(line) if at_scope_level() else None
        if expanded is not None:
            out.append(expanded)
            continue
        code, comment = split_trailing(line)
        if comment is not None and at_scope_level() and code.strip() and not ACCESS.match(code):
            line = code + '///<' + escape(comment)
        elif at_scope_level() and re.search(r'=\s*delete\s*;\s*$', code) and comment is None:
            line = line + '  ///< Deleted.'
        # Track braces on the code part.
        c = strip_strings(code)
        if SCOPE_WORDS.search(c):
            pending_scope = True
        for ch in c:
            if ch == '{':
                stack.append(pending_scope)
                pending_scope = False
            elif ch == '}':
                if stack:
                    stack.pop()
            elif ch == ';':
                pending_scope = False
        out.append(prefix + line)
    flush_block(None)
    return out


def main():
    if len(sys.argv) != 2:
        sys.stderr.write('usage: doxygen-filter.py <header>\n')
        return 2
    with open(sys.argv[1], encoding='utf-8') as f:
        if not sys.argv[1].endswith('.h'):  # pages: as written
            sys.stdout.write(f.read())
            return 0
        lines = f.readlines()
    stem = os.path.splitext(os.path.basename(sys.argv[1]))[0]
    sys.stdout.write('\n'.join(filter_lines(lines, stem)) + '\n')
    return 0


if __name__ == '__main__':
    sys.exit(main())
