#!/usr/bin/env python3
"""Lays out the batches of the targets (see vorna_batch_sources in cmake/VornaTargets.cmake).

    batch_runs.py --root <checkout> [--size <n>] <folder>...
    batch_runs.py --names <sources>...      (prints each source's file-local names and macros)

Each <folder> (build/batches/<target>) holds sources.txt, the target's sources one a line. Sources of one
run share a translation unit, so the names that each keeps to itself must not meet: names at namespace
scope inside an anonymous namespace, static functions and variables, const and constexpr variables at
namespace scope, the enumerators of unnamed enumerations, using-declarations, aliases and typedefs at
namespace scope (two sources may repeat one word for word), and macros defined and not undefined again,
which meet every identifier of another source of their run (they would rewrite it) unless both define
them alike. A source goes into the first run of its folder that has room and whose sources share none of
its names, else into a new run: a folder whose sources share no names is laid out in name order, <size>
by <size>, as before. A source with a using-directive at namespace scope would pour that namespace into
the sources after it: it is compiled alone.

Writes <folder>/<source folder>_<run>.cpp for each run (only where its list changed, so that configuring
again rebuilds nothing) and removes the runs that no longer exist; <folder>/layout.cmake sets
vorna_batch_generated (the runs) and vorna_batch_included (the sources they include); <folder>/kept-apart.txt
lists each source that shared names kept out of a run: the source of the run it met, and the names. Each
source's scan is kept in names.json beside the folders by its time stamp and size, so that configuring
again reads only the sources that changed.
"""

import argparse
import json
import os
import re
import sys

# Raw strings are blanked first (their ends need a back reference); then directives (at a line's start,
# continued lines joined), comments, strings, numbers, characters, identifiers and single punctuators.
RAW_STRING = re.compile(r'(?:u8|u|U|L)?R"([^()\\\s]{0,16})\(.*?\)\1"', re.DOTALL)
TOKEN = re.compile(
    r"^[ \t]*#[^\n]*"
    r"|//[^\n]*|/\*.*?\*/"
    r"|(?:u8|u|U|L)?\"(?:\\.|[^\"\\\n])*\""
    r"|\.?\d(?:[eEpP][+-]|'(?=\w)|[\w.])*"
    r"|(?:u8|u|U|L)?'(?:\\.|[^'\\\n])+'"
    r"|[A-Za-z_]\w*|::|->|\.\.\.|\S",
    re.DOTALL | re.MULTILINE,
)
DIRECTIVE = re.compile(r"#\s*(\w+)\s*(\w*)(.*)", re.DOTALL)
IDENTIFIER = re.compile(r"[A-Za-z_]\w*")

KEYWORDS = {
    "alignas", "alignof", "auto", "bool", "char", "char8_t", "char16_t", "char32_t", "class", "const",
    "consteval", "constexpr", "constinit", "decltype", "double", "enum", "explicit", "extern", "float",
    "friend", "inline", "int", "long", "mutable", "noexcept", "operator", "register", "short", "signed",
    "sizeof", "static", "struct", "template", "thread_local", "typedef", "typename", "union", "unsigned",
    "using", "virtual", "void", "volatile", "wchar_t", "namespace", "requires", "concept", "nullptr",
    "true", "false", "return", "new", "delete", "this", "final", "override", "default",
}
TAGS = ("class", "struct", "union", "enum")
SPECIFIERS = ("static", "constexpr", "extern", "inline", "typedef")
# Bump when the scan finds other names, so that kept scans are made again.
SCAN_VERSION = 2


def tokenize(text):
    """The source's tokens, the macros it leaves defined ({name: definition}) and the identifiers its
    conditional directives test."""
    text = text.replace("\\\r\n", "").replace("\\\n", "")
    if 'R"' in text:
        text = RAW_STRING.sub('""', text)
    tokens = []
    macros = {}
    tested = set()
    for token in TOKEN.findall(text):
        first = token[0]
        if first == "/" and token[1:2] in ("/", "*"):
            continue
        if first in " \t#":
            directive = DIRECTIVE.match(token.lstrip())
            if directive:
                kind, name, rest = directive.groups()
                if kind == "define" and name:
                    rest = re.sub(r"//[^\n]*|/\*.*?\*/", " ", rest, flags=re.DOTALL)
                    macros[name] = " ".join(rest.split())
                elif kind == "undef":
                    macros.pop(name, None)
                elif kind in ("if", "ifdef", "ifndef", "elif", "elifdef", "elifndef"):
                    tested.update(IDENTIFIER.findall(name + rest))
            continue
        tokens.append(token)
    return tokens, macros, tested


def is_identifier(token):
    return token is not None and token.isidentifier() and token not in KEYWORDS


def bracket_partners(tokens):
    """For each opening bracket, the index of its closing one (None where it has none)."""
    partners = [None] * len(tokens)
    stack = []
    closers = {")": "(", "]": "[", "}": "{"}
    for index, text in enumerate(tokens):
        if text in ("(", "[", "{"):
            stack.append(index)
        elif text in closers:
            # A conditional branch may double a brace: match the nearest opener of the same kind.
            while stack and tokens[stack[-1]] != closers[text]:
                stack.pop()
            if stack:
                partners[stack.pop()] = index
    return partners


class Scanner:
    """Walks the namespace scopes of a source and collects the names it keeps to itself."""

    def __init__(self, tokens):
        self.tokens = tokens
        self.partners = bracket_partners(tokens)
        self.pos = 0
        self.names = {}          # name, after its named namespaces -> what it stands for ("" where any
                                 # other use of it clashes)
        self.scope = []          # the named namespaces around the declaration being read
        self.using_directive = False

    def peek(self, offset=0):
        index = self.pos + offset
        return self.tokens[index] if index < len(self.tokens) else None

    def skip_balanced(self):
        """At an opening bracket: moves past its closing one."""
        partner = self.partners[self.pos]
        self.pos = len(self.tokens) if partner is None else partner + 1

    def skip_angles(self):
        """At a '<': moves past its matching '>' (template arguments or parameters)."""
        depth = 0
        while self.pos < len(self.tokens):
            text = self.tokens[self.pos]
            if text in ("(", "[", "{"):
                self.skip_balanced()
                continue
            if text in (";", "}"):
                return
            self.pos += 1
            if text == "<":
                depth += 1
            elif text == ">":
                depth -= 1
            if depth <= 0:
                return

    def add(self, name, meaning=""):
        if not is_identifier(name):
            return
        name = "::".join(self.scope + [name])
        if name in self.names and self.names[name] != meaning:
            meaning = ""
        self.names[name] = meaning

    def scan(self):
        self.scan_scope(local=False, top=True)
        return self.names

    def scan_scope(self, local, top=False):
        """Declarations up to the scope's closing brace; <local>: inside an anonymous namespace."""
        while self.pos < len(self.tokens):
            text = self.peek()
            if text == "}":
                self.pos += 1
                if not top:
                    return
                continue
            if text == ";":
                self.pos += 1
                continue
            start = self.pos
            self.declaration(local)
            if self.pos == start:
                self.pos += 1

    def declaration(self, local):
        text = self.peek()
        if text == "inline" and self.peek(1) == "namespace":
            self.pos += 1
            text = "namespace"
        if text == "namespace":
            self.pos += 1
            names = []
            while self.peek() not in ("{", ";", "=", None):
                if is_identifier(self.peek()):
                    names.append(self.peek())
                self.pos += 1
            if self.peek() == "=":
                self.add(names[-1] if names else "", "namespace " + self.statement_text())
            elif self.peek() == "{":
                self.pos += 1
                self.scope.extend(names)
                self.scan_scope(local or not names)
                del self.scope[len(self.scope) - len(names):]
            return
        if text == "extern" and self.peek(1) is not None and self.peek(1).startswith('"'):
            self.pos += 2
            if self.peek() == "{":
                self.pos += 1
                self.scan_scope(local)
            else:
                self.plain_declaration(local, external=True)
            return
        if text == "using":
            if self.peek(1) == "namespace":
                self.using_directive = True
                self.statement_text()
                return
            words = self.statement_text()
            parts = words.split()
            if len(parts) > 2 and parts[2] == "=":
                name = parts[1]
            else:
                name = parts[-2] if parts[-1] == ";" else parts[-1]
            self.add(name, words)
            return
        self.plain_declaration(local)

    def statement_text(self):
        """The tokens up to and with the next ';' at bracket depth 0, joined."""
        begin = self.pos
        while self.pos < len(self.tokens):
            text = self.tokens[self.pos]
            if text in ("(", "[", "{"):
                self.skip_balanced()
                continue
            self.pos += 1
            if text == ";":
                break
        return " ".join(self.tokens[begin:self.pos])

    def plain_declaration(self, local, external=False):
        """One declaration at namespace scope: records its names where nothing outside the source sees
        them."""
        begin = self.pos
        words = []              # the declaration's tokens outside brackets
        declarators = []        # (name, is_function) of each declarator
        specifiers = {"extern"} if external else set()     # of SPECIFIERS
        is_const = False
        tag = None              # class, struct, union or enum; "defined" once its body is read
        tag_name = None
        unnamed_enum = False
        after_equals = False
        had_parens = False      # the declarator being read is a function's (or a constructed object's)
        had_body = False
        current = None          # the last plain identifier of the declarator being read
        qualified = False       # the declarator names a member of a class or namespace
        pointer_seen = const_after_pointer = False
        while self.pos < len(self.tokens):
            text = self.peek()
            if text == ";":
                self.pos += 1
                break
            if text == "}":
                break
            if not words and is_identifier(text) and self.peek(1) == "(":
                # A macro's invocation (a test, a registration, a static assertion): its arguments,
                # then perhaps a body.
                self.pos += 1
                self.skip_balanced()
                if self.peek() == "{":
                    self.skip_balanced()
                    return
                continue
            if text == "template" and not words:
                self.pos += 1
                if self.peek() == "<":
                    self.skip_angles()
                continue
            if text == "<" and not after_equals and current is not None:
                self.skip_angles()
                continue
            if text == "(":
                if not after_equals and not had_parens and current is None and self.peek(1) in ("*", "&", "^"):
                    # A declarator in parentheses: a pointer to a function or an array.
                    start = self.pos
                    self.skip_balanced()
                    inner = [t for t in self.tokens[start:self.pos] if is_identifier(t)]
                    if inner:
                        declarators.append((inner[-1], False))
                    continue
                if not after_equals and not had_parens and (current is not None or qualified):
                    if current is not None:
                        declarators.append((current, True))
                    had_parens = True
                    current = None
                self.skip_balanced()
                continue
            if text == "[":
                if not after_equals and current is not None:
                    declarators.append((current, False))
                    current = None
                self.skip_balanced()
                continue
            if text == "{":
                if tag and tag != "defined" and not after_equals and not had_parens:
                    tag_name = current
                    if current is not None:
                        declarators.append((current, False))
                        current = None
                    start = self.pos
                    self.skip_balanced()
                    if tag == "enum" and tag_name is None:
                        unnamed_enum = True
                    if tag == "enum" and (local or unnamed_enum):
                        self.enumerators(start)
                    tag = "defined"
                    continue
                if had_parens and not after_equals:
                    had_body = True
                    self.skip_balanced()
                    break
                if current is not None and not after_equals:
                    declarators.append((current, False))
                    current = None
                self.skip_balanced()
                continue
            self.pos += 1
            words.append(text)
            if text == "=":
                if current is not None:
                    declarators.append((current, False))
                    current = None
                after_equals = True
            elif text == ",":
                if current is not None and not after_equals:
                    declarators.append((current, False))
                current = None
                after_equals = had_parens = qualified = False
            elif after_equals:
                pass
            elif text in SPECIFIERS:
                specifiers.add(text)
            elif text == "const":
                is_const = True
                const_after_pointer = pointer_seen
            elif text in TAGS and tag is None:
                tag = text
                if text == "enum" and self.peek() in ("class", "struct"):
                    self.pos += 1
                    tag = "scoped enum"
            elif text in ("*", "&", "&&"):
                pointer_seen = True
                const_after_pointer = False
                current = None
            elif text == "::":
                # The name after it is a member of what it follows: a definition of something declared
                # elsewhere, or a type.
                current = None
                if self.peek() == "~":
                    self.pos += 1
                if is_identifier(self.peek()):
                    words.append(self.peek())
                    self.pos += 1
                    qualified = True
                    if self.peek() == "<":
                        self.skip_angles()
            elif text == "operator":
                # An operator overloads on its operands' types; it is not laid out by name.
                current = None
                if self.peek() == "(":
                    self.pos += 2
                while self.peek() not in ("(", ";", "{", None):
                    self.pos += 1
                had_parens = True
                if self.peek() == "(":
                    self.skip_balanced()
            elif text == ":" and tag and tag != "defined" and not had_parens:
                # Base classes or an enumeration's underlying type.
                if current is not None:
                    declarators.append((current, False))
                    current = None
                while self.peek() not in ("{", ";", None):
                    if self.peek() == "<":
                        self.skip_angles()
                    else:
                        self.pos += 1
            elif text == "->":
                current = None
                after_equals = True     # a trailing return type declares nothing
            elif is_identifier(text):
                current = text
        if current is not None and not after_equals and not had_parens:
            declarators.append((current, False))
        is_static, is_constexpr, is_extern, is_inline, is_typedef = (word in specifiers for word in SPECIFIERS)
        if is_typedef:
            meaning = " ".join(self.tokens[begin:self.pos])
            for name, _ in declarators:
                if name != tag_name or tag != "defined":
                    self.add(name, meaning)
            if tag_name is not None and local:
                self.add(tag_name)
            return
        for name, is_function in declarators:
            if tag is not None and name == tag_name or (tag not in (None, "defined") and len(declarators) == 1
                                                         and not had_parens and "=" not in words
                                                         and not is_static):
                # The class or enumeration itself (defined, or declared ahead).
                if local:
                    self.add(name)
                continue
            # A constant constructed with arguments reads like a function's declaration; a function
            # declared const in a source is rarely left without its body.
            variable = not is_function or (is_const and not had_body and not pointer_seen)
            internal = local or is_static or (
                variable and not is_extern and not is_inline
                and (is_constexpr or is_const and (not pointer_seen or const_after_pointer)))
            if internal:
                self.add(name)

    def enumerators(self, body_start):
        depth = 0
        expect_name = True
        for text in self.tokens[body_start + 1:self.pos - 1]:
            if text in ("(", "[", "{"):
                depth += 1
            elif text in (")", "]", "}"):
                depth -= 1
            elif depth == 0 and text == ",":
                expect_name = True
            elif depth == 0 and expect_name and is_identifier(text):
                self.add(text)
                expect_name = False


def scan_source(path):
    """{"names": {name: meaning}, "macros": {name: definition}, "identifiers": [...], "alone": bool}"""
    with open(path, encoding="utf-8", errors="replace") as source:
        tokens, macros, tested = tokenize(source.read())
    scanner = Scanner(tokens)
    names = scanner.scan()
    identifiers = {token for token in tokens if token.isidentifier()} | tested
    return {"names": names, "macros": macros, "identifiers": sorted(identifiers),
            "alone": scanner.using_directive}


def split_name(name):
    """"a::b::x" -> (["a", "b"], "x")"""
    parts = name.split("::")
    return parts[:-1], parts[-1]


class Source:
    def __init__(self, path, scan):
        self.path = path
        self.names = scan["names"]
        self.macros = scan["macros"]
        self.identifiers = set(scan["identifiers"])
        self.alone = scan["alone"]
        self.by_base = {}
        for name, meaning in self.names.items():
            scope, base = split_name(name)
            self.by_base.setdefault(base, []).append((scope, meaning))

    def shared_names(self, other):
        """The names for which this source and <other> cannot share a translation unit."""
        found = set()
        for name, meaning in self.names.items():
            scope, base = split_name(name)
            for other_scope, other_meaning in other.by_base.get(base, ()):
                # A name meets another in its namespace or around it, which lookup from its namespace
                # reaches; names in two sibling namespaces never meet.
                nested = scope[:len(other_scope)] == other_scope or other_scope[:len(scope)] == scope
                if nested and not (meaning and meaning == other_meaning):
                    found.add(base)
        for first, second in ((self, other), (other, self)):
            for name, definition in first.macros.items():
                if name in second.macros:
                    if second.macros[name] != definition:
                        found.add(name)
                elif name in second.identifiers or name in second.by_base:
                    found.add(name)
        return found


def scans(paths, cache_path):
    """Each source's scan, from the kept ones where the source is unchanged."""
    kept = {}
    if cache_path and os.path.exists(cache_path):
        try:
            with open(cache_path, encoding="utf-8") as cache:
                kept = json.load(cache)
        except (OSError, ValueError):
            kept = {}
    if kept.get("version") != SCAN_VERSION:
        kept = {"version": SCAN_VERSION, "sources": {}}
    result = {}
    changed = False
    for path in paths:
        status = os.stat(path)
        stamp = [status.st_mtime_ns, status.st_size]
        entry = kept["sources"].get(path)
        if entry is None or entry["stamp"] != stamp:
            entry = {"stamp": stamp, "scan": scan_source(path)}
            changed = True
        result[path] = entry
    if cache_path and (changed or set(kept["sources"]) != set(result)):
        with open(cache_path, "w", encoding="utf-8") as cache:
            json.dump({"version": SCAN_VERSION, "sources": result}, cache)
    return {path: entry["scan"] for path, entry in result.items()}


def lay_out(paths, size, scanned, report):
    """The runs, each (folder, [Source...]), folder by folder; sources that compile alone are left out."""
    by_folder = {}
    for path in paths:
        by_folder.setdefault(os.path.dirname(path), []).append(path)
    runs = []
    for folder in sorted(by_folder):
        folder_runs = []
        for path in sorted(by_folder[folder]):
            source = Source(path, scanned[path])
            if source.alone:
                continue
            for run in folder_runs:
                if len(run) >= size:
                    continue
                meetings = [(member, source.shared_names(member)) for member in run]
                meetings = [(member, shared) for member, shared in meetings if shared]
                if not meetings:
                    run.append(source)
                    break
                report.extend((path, member.path, sorted(shared)) for member, shared in meetings)
            else:
                folder_runs.append([source])
        runs.extend((folder, run) for run in folder_runs)
    return runs


def write_if_changed(path, text):
    if os.path.exists(path):
        with open(path, encoding="utf-8") as existing:
            if existing.read() == text:
                return
    with open(path, "w", encoding="utf-8") as output:
        output.write(text)


def lay_out_target(folder, root, size, scanned):
    """Writes the target's runs into <folder> and, for CMake, <folder>/layout.cmake."""
    with open(os.path.join(folder, "sources.txt"), encoding="utf-8") as listed:
        sources = [line for line in listed.read().split("\n") if line.endswith(".cpp")]
    report = []
    runs = lay_out(sources, size, scanned, report)
    generated = []
    included = []
    run_numbers = {}
    for source_folder, run in runs:
        number = run_numbers.get(source_folder, 0)
        run_numbers[source_folder] = number + 1
        name = re.sub(r"[^A-Za-z0-9_]", "_", f"{os.path.relpath(source_folder, root)}_{number}")
        path = os.path.join(folder, name + ".cpp")
        write_if_changed(path, "".join(f'#include "{os.path.relpath(source.path, root)}"\n'
                                       for source in sorted(run, key=lambda source: source.path)))
        generated.append(path)
        included.extend(source.path for source in run)
    for stale in sorted(os.listdir(folder)):
        if stale.endswith(".cpp") and os.path.join(folder, stale) not in generated:
            os.remove(os.path.join(folder, stale))
    write_if_changed(os.path.join(folder, "kept-apart.txt"), "".join(
        f"{os.path.relpath(path, root)} not with {os.path.relpath(first, root)}: {' '.join(shared)}\n"
        for path, first, shared in report))
    write_if_changed(os.path.join(folder, "layout.cmake"), "".join(
        f"set({variable}\n" + "".join(f'  "{path}"\n' for path in paths) + ")\n"
        for variable, paths in (("vorna_batch_generated", generated), ("vorna_batch_included", included))))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=".")
    parser.add_argument("--size", type=int, default=8)
    parser.add_argument("--names", action="store_true")
    parser.add_argument("paths", nargs="*")
    args = parser.parse_args()
    if args.names:
        for path in args.paths:
            scan = scan_source(path)
            macros = " | macros: " + " ".join(sorted(scan["macros"])) if scan["macros"] else ""
            print(f"{path}:{' (alone)' if scan['alone'] else ''} {' '.join(sorted(scan['names']))}{macros}")
        return 0
    sources = set()
    for folder in args.paths:
        with open(os.path.join(folder, "sources.txt"), encoding="utf-8") as listed:
            sources.update(line for line in listed.read().split("\n") if line.endswith(".cpp"))
    cache = os.path.join(os.path.dirname(os.path.normpath(args.paths[0])), "names.json") if args.paths else None
    scanned = scans(sorted(sources), cache)
    for folder in args.paths:
        lay_out_target(folder, args.root, args.size, scanned)
    return 0


if __name__ == "__main__":
    sys.exit(main())
