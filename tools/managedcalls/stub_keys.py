"""Finds the keys that managed stubs ask the runtime for: every construction of a dorvan::InternalCall
in C++ source, read through the string literals, the constants and the function-like macros of the same
file that build it."""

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
        yield line, key
