#!/usr/bin/env python3
"""Fails when a library calls into a library it does not depend on, declares one it never uses, or
includes a header that only the programs may include.

The manifest has one line per static library: its name, its archive, its source folder, then the
libraries it declares. A line "programs-only" names the folders that belong to the programs (the
player's entry and its list of every module): their headers are for the programs and tests, and no
library includes them (but the tests' shared support, whose headers only test programs compile).
A library may use the symbols of what it declares and, through them, of what those declare. A symbol
that it leaves undefined but that another library of the tree defines (strongly: weak copies of
inline functions and templates are everywhere) is a call upward or sideways, which would only link
in a program that happens to bring the other library along.

Each declared library must itself be used: some source of the library includes one of its headers. A
declaration that only brings in what the declared library stands on names the wrong layer. (Headers,
not symbols, decide this: whether a call to an inline function leaves a symbol behind depends on the
compiler and its options.) A library that is reached at run time only (the managed layer's calls,
bound by name when the runtime starts) is declared with the prefix "runtime:" and is exempt.
"""

import os
import re
import subprocess
import sys

STRONG_DEFINITIONS = set("TDBRGS")
# The global allocation functions are replaceable: the core's memory manager defines them for the
# whole program, and every library calls them whether or not it links the core.
REPLACEABLE_PREFIXES = ("_Znw", "_Zna", "_Zdl", "_Zda")
RUN_TIME_PREFIX = "runtime:"
PROGRAMS_ONLY = "programs-only"
# The tests' shared support is built as a library for its few sources, but its headers are compiled only
# into test programs: like the tests, they may include the programs' headers (the engine class table).
PROGRAM_HEADER_READERS = {"vorna_test_support"}


def read_symbols(archive):
    """Returns (defined, undefined) global symbol names of an archive."""
    output = subprocess.run(["nm", "-g", "-P", "--no-sort", archive], check=True,
                            capture_output=True, text=True).stdout
    defined, undefined = set(), set()
    for line in output.splitlines():
        fields = line.split()
        # Archive member headers ("archive[member.o]:") have a single field.
        if len(fields) < 2:
            continue
        name, kind = fields[0], fields[1]
        if name.startswith(REPLACEABLE_PREFIXES):
            continue
        if kind == "U":
            undefined.add(name)
        elif kind in STRONG_DEFINITIONS:
            defined.add(name)
    return defined, undefined - defined


def demangle(names):
    result = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True)
    return result.stdout.splitlines() if result.returncode == 0 else list(names)


INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = (".cpp", ".c", ".h")


def included_headers(folder):
    """The quoted includes of every source under folder, each with the first source that includes it."""
    headers = {}
    for directory, _, files in os.walk(folder):
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                path = os.path.join(directory, name)
                with open(path, errors="replace") as source:
                    for line in source:
                        match = INCLUDE.match(line)
                        if match:
                            headers.setdefault(match.group(1), path)
    return headers


def main(manifest_path):
    declared, archives, folders, run_time_only = {}, {}, {}, {}
    program_folders = []
    with open(manifest_path) as manifest:
        for line in manifest:
            fields = line.split()
            if fields and fields[0] == PROGRAMS_ONLY:
                program_folders.extend(fields[1:])
            elif fields:
                name, deps = fields[0], fields[3:]
                archives[name] = fields[1]
                folders[name] = fields[2]
                declared[name] = [dep.removeprefix(RUN_TIME_PREFIX) for dep in deps]
                run_time_only[name] = {dep.removeprefix(RUN_TIME_PREFIX) for dep in deps
                                       if dep.startswith(RUN_TIME_PREFIX)}
    root = os.path.commonpath(list(folders.values()))
    relative_folders = {name: os.path.relpath(folder, root) + "/" for name, folder in folders.items()}
    relative_program_folders = [os.path.relpath(folder, root) + "/" for folder in program_folders]

    def owner_of(header):
        """The library whose folder holds the header (the innermost, where folders nest)."""
        owners = [name for name, folder in relative_folders.items() if header.startswith(folder)]
        return max(owners, key=lambda name: len(relative_folders[name]), default=None)

    def reachable(library):
        seen, stack = set(), list(declared[library])
        while stack:
            dep = stack.pop()
            if dep not in seen and dep in declared:
                seen.add(dep)
                stack.extend(declared[dep])
        return seen

    symbols = {library: read_symbols(archive) for library, archive in archives.items()}
    definers = {}
    for library, (defined, _) in symbols.items():
        for name in defined:
            definers.setdefault(name, []).append(library)

    failures = []
    for library in sorted(declared):
        allowed = reachable(library) | {library}
        _, undefined = symbols[library]
        wrong = {}
        for name in undefined:
            owners = definers.get(name, [])
            if owners and not any(owner in allowed for owner in owners):
                wrong.setdefault(owners[0], []).append(name)
        for owner, names in sorted(wrong.items()):
            shown = demangle(sorted(names)[:5])
            more = f" (and {len(names) - 5} more)" if len(names) > 5 else ""
            failures.append(f"{library} calls {owner}, which it does not depend on: "
                            + "; ".join(shown) + more)
        headers = included_headers(folders[library])
        used = {owner_of(header) for header in headers}
        for header, source in sorted(headers.items()):
            if header.startswith(tuple(relative_program_folders)) and library not in PROGRAM_HEADER_READERS:
                failures.append(f"{library} includes {header} ({os.path.relpath(source, root)}), which only "
                                "the programs and their tests may include")
        for dep in declared[library]:
            if dep in declared and dep not in run_time_only[library] and dep not in used:
                failures.append(f"{library} declares {dep} but includes nothing of it: declare what it "
                                "uses instead, or drop it")
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
