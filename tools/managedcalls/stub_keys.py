"""Finds the keys that managed stubs ask the runtime for: every construction of a dorvan::InternalCall
in C++ source, read through the string literals, the constants and the function-like macros of the same
file that build it; and each stub's signature as the call passes its values
(Platform/Dorvan/ManagedCallTypes.h): pointers and references as one kind, the enums and type aliases the
stub's file sees resolved, a class by value as a class by value. The tables of managed calls compare that
with their native functions' types when they compile."""

import os
import re

_STRING = r'"(?:[^"\\\n]|\\.)*"'
_DEFINE = re.compile(r'^[ \t]*#[ \t]*define[ \t]+(\w+)\(([^)]*)\)((?:[^\n]*\\\n)*[^\n]*)', re.M)
_CONSTANT = re.compile(r'\bchar\b[^;=(){}]*?\b(\w+)\s*(?:\[\s*\])?\s*=\s*((?:' + _STRING + r'\s*)+);')
_IDENTIFIER = re.compile(r'[A-Za-z_]\w*')


class StubKeyError(Exception):
    pass


def _strip_comments(text):
    """Blanks out comments, keeping line breaks and string literals."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == '\\' else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
            i = j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append('\n' * text.count('\n', i, j))
            i = j
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def _split_arguments(text, start):
    """The comma-separated arguments of the parenthesis that opens at text[start]; returns them and the
    index after the closing parenthesis."""
    depth = 0
    args = []
    current = ''
    i = start
    while i < len(text):
        c = text[i]
        if c == '"':
            m = re.compile(_STRING).match(text, i)
            current += m.group(0)
            i = m.end()
            continue
        if c in '([{':
            depth += 1
            if depth == 1:
                i += 1
                continue
        elif c in ')]}':
            depth -= 1
            if depth == 0:
                args.append(current)
                return args, i + 1
        elif c == ',' and depth == 1:
            args.append(current)
            current = ''
            i += 1
            continue
        current += c
        i += 1
    raise StubKeyError('unbalanced parenthesis')


def _expand_macros(text):
    """Expands, once, the invocations of the file's function-like macros whose bodies construct an
    InternalCall (parameters, #parameter and ## as the preprocessor does)."""
    macros = {}
    for m in _DEFINE.finditer(text):
        body = m.group(3).replace('\\\n', ' ')
        if 'InternalCall' in body:
            params = [p.strip() for p in m.group(2).split(',') if p.strip()]
            macros[m.group(1)] = (params, body)
    if not macros:
        return text
    text = _DEFINE.sub(lambda m: '\n' * m.group(0).count('\n'), text)
    out = []
    i = 0
    pattern = re.compile(r'\b(' + '|'.join(map(re.escape, macros)) + r')\s*\(')
    while True:
        m = pattern.search(text, i)
        if not m:
            out.append(text[i:])
            break
        out.append(text[i:m.start()])
        params, body = macros[m.group(1)]
        args, end = _split_arguments(text, m.end() - 1)
        args = [a.strip() for a in args]
        values = dict(zip(params, args))

        def substitute(token):
            operator, name = token.group(1) or '', token.group(2)
            if name not in values:
                return token.group(0)
            if operator.startswith('##'):
                return operator + values[name]
            if operator:
                return '"' + values[name].replace('"', '\\"') + '"'
            return values[name]

        expanded = re.sub(r'(##\s*|#\s*)?\b([A-Za-z_]\w*)\b', substitute, body)
        expanded = re.sub(r'\s*##\s*', '', expanded)
        out.append(expanded + '\n' * text.count('\n', m.start(), end))
        i = end
    return ''.join(out)


def _join_literals(expression, constants):
    """The string an argument expression of literals and named constants spells, or None."""
    expression = expression.strip()
    parts = []
    i = 0
    while i < len(expression):
        if expression[i].isspace():
            i += 1
            continue
        m = re.compile(_STRING).match(expression, i)
        if m:
            parts.append(bytes(m.group(0)[1:-1], 'utf-8').decode('unicode_escape'))
            i = m.end()
            continue
        m = _IDENTIFIER.match(expression, i)
        if m and m.group(0) in constants:
            parts.append(constants[m.group(0)])
            i = m.end()
            continue
        return None
    return ''.join(parts) if parts else None


def string_constants(text):
    """The character-string constants the text defines, by name."""
    return {m.group(1): _join_literals(m.group(2), {}) for m in _CONSTANT.finditer(_strip_comments(text))}


def stub_keys(text, constants=None):
    """Yields (line, key) for every InternalCall the text constructs; raises StubKeyError naming the line
    of one whose key it cannot read. Besides its own, the text may use the given string constants (those
    of the headers it includes)."""
    for line, key, _ in stubs(text, constants):
        yield line, key


def stubs(text, constants=None):
    """As stub_keys, with each InternalCall's signature as written (its template argument)."""
    text = _expand_macros(_strip_comments(text))
    constants = dict(constants or {}, **string_constants(text))
    for m in re.finditer(r'\bInternalCall<', text):
        line = text.count('\n', 0, m.start()) + 1
        if re.search(r'\b(class|struct)\s*$', text[:m.start()][-20:]):
            continue
        # Past the template's argument list.
        depth = 0
        i = m.end() - 1
        while i < len(text):
            if text[i] == '<':
                depth += 1
            elif text[i] == '>':
                depth -= 1
                if depth == 0:
                    break
            i += 1
        signature = text[m.end():i].strip()
        rest = text[i + 1:]
        declarator = re.match(r'\s*(\w+\s*)?([({])', rest)
        if not declarator:
            continue  # a reference, a pointer, a return type or a member declared without a key
        args, _ = _split_arguments(rest, declarator.end() - 1)
        if declarator.group(1) and len(args) == 1 and not args[0].strip():
            continue  # a function that returns an InternalCall
        key = _join_literals(args[0], constants) if len(args) == 1 else None
        if key is None:
            raise StubKeyError(f'line {line}: cannot read the key of this InternalCall')
        yield line, key, signature


# Every folder that holds managed stubs (cmake/ManagedCalls.cmake scans the same).
STUB_ROOTS = ['Scripts', 'tests', 'bench', 'Runtime', 'Classes', 'Plugins', 'Platform', 'tools']

POINTER = 'dorvan::managedcall::Pointer'
BY_VALUE = 'dorvan::managedcall::ByValue'

# The types a call passes as themselves; the native side's compiler knows each name.
_FUNDAMENTAL = {
    'void', 'bool', 'float', 'double', 'char', 'char16_t', 'char32_t', 'wchar_t', 'short', 'int', 'long',
    'unsigned', 'signed', 'int8_t', 'int16_t', 'int32_t', 'int64_t', 'uint8_t', 'uint16_t', 'uint32_t',
    'uint64_t', 'intptr_t', 'uintptr_t', 'size_t', 'ptrdiff_t',
}
_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
_ALIAS = re.compile(r'\busing\s+(\w+)\s*=\s*([^;{}]+);|\btypedef\s+([^;{}()]+?)\s+(\w+)\s*;')
_ENUM = re.compile(r'\benum\s+(?:class\s+|struct\s+)?(\w+)\s*(?::\s*([\w:\s]+?))?\s*\{')


def sources(source_dir, roots):
    """The C++ sources and headers under the roots, in a fixed order."""
    for root in roots:
        for folder, subfolders, files in os.walk(os.path.join(source_dir, root)):
            subfolders.sort()
            for name in sorted(files):
                if name.endswith(('.cpp', '.h')):
                    yield os.path.join(folder, name)


class Vocabulary:
    """The string constants, type aliases and enums a source sees: its own and those of the tree's
    headers it includes, directly or through other headers."""

    def __init__(self, source_dir):
        self._source_dir = source_dir
        self._headers = {}

    def _header(self, include):
        if include not in self._headers:
            self._headers[include] = None
            path = os.path.join(self._source_dir, include)
            text = ''
            if os.path.isfile(path):
                with open(path, encoding='utf-8') as f:
                    text = f.read()
            self._headers[include] = text
        return self._headers[include]

    def included(self, text):
        """The texts of the headers the text includes, directly or not, each once."""
        seen = []
        pending = _INCLUDE.findall(text)
        while pending:
            include = pending.pop(0)
            if include in seen:
                continue
            seen.append(include)
            pending.extend(_INCLUDE.findall(self._header(include) or ''))
        return [self._header(include) or '' for include in seen]

    def constants(self, text):
        """The string constants of the headers the text includes directly."""
        constants = {}
        for include in _INCLUDE.findall(text):
            constants.update(string_constants(self._header(include) or ''))
        return constants

    def types(self, text):
        """The aliases and enums (name to the type written for it) of the text and what it includes."""
        types = {}
        for source in self.included(text) + [text]:
            source = _strip_comments(source)
            for m in _ALIAS.finditer(source):
                name, written = (m.group(1), m.group(2)) if m.group(1) else (m.group(4), m.group(3))
                types[name] = written.strip()
            for m in _ENUM.finditer(source):
                types[m.group(1)] = (m.group(2) or 'int').strip()
        return types


def passed(written, types, depth=0):
    """How a value of the written type travels, as a type the native side's compiler knows."""
    written = ' '.join(written.split())
    if written.endswith(('*', '&')) or '(*)' in written:
        return POINTER
    words = [w for w in written.split(' ') if w not in ('const', 'volatile', 'struct', 'class', 'enum')]
    name = ' '.join(words)
    if all(w in _FUNDAMENTAL for w in words) and words:
        return name
    bare = name.split('::')[-1]
    if bare in _FUNDAMENTAL and name.startswith('std::'):
        return bare
    if bare in types and depth < 8 and types[bare] != name:
        return passed(types[bare], types, depth + 1)
    return BY_VALUE


def signature_shape(signature, types):
    """The signature "R(A, B)" as the call passes its values ("float(dorvan::managedcall::Pointer)")."""
    open_at = signature.find('(')
    if open_at < 0 or not signature.endswith(')'):
        raise StubKeyError(f'cannot read the signature "{signature}"')
    arguments, end = _split_arguments(signature, open_at)
    if end != len(signature):
        raise StubKeyError(f'cannot read the signature "{signature}"')
    arguments = [a.strip() for a in arguments if a.strip()]
    if arguments == ['void']:
        arguments = []
    result = passed(signature[:open_at], types)
    return f'{result}({", ".join(passed(a, types) for a in arguments)})'


def tree_stubs(source_dir, roots=STUB_ROOTS):
    """Yields (path from the root, signature as written, key, signature shape or None) for every stub in
    the tree; the shape is None where the signature names what the stub's file alone does not say (a template's
    parameter)."""
    vocabulary = Vocabulary(source_dir)
    for path in sources(source_dir, roots):
        with open(path, encoding='utf-8') as f:
            text = f.read()
        if 'InternalCall<' not in text:
            continue
        relative = os.path.relpath(path, source_dir)
        types = vocabulary.types(text)
        try:
            found = list(stubs(text, vocabulary.constants(text)))
        except StubKeyError:
            continue  # the check of the keys names it
        for _, key, signature in found:
            try:
                shape = signature_shape(signature, types)
            except StubKeyError:
                shape = None
            yield relative, ' '.join(signature.split()), key, shape
