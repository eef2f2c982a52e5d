#!/usr/bin/env python3
"""Fails when a library calls into a library it does not depend on.

The manifest has one line per static library: its name, its archive, then the libraries it declares.
A library may use the symbols of what it declares and, through them, of what those declare. A symbol
that it leaves undefined but that another library of the tree defines (strongly: weak copies of
inline functions and templates are everywhere) is a call upward or sideways, which would only link
in a program that happens to bring the other library along.
"""

import subprocess
import sys

STRONG_DEFINITIONS = set("TDBRGS")
# The global allocation functions are replaceable: the core's memory manager defines them for the
# whole program, and every library calls them whether or not it links the core.
REPLACEABLE_PREFIXES = ("_Znw", "_Zna", "_Zdl", "_Zda")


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


def main(manifest_path):
    declared, archives = {}, {}
    with open(manifest_path) as manifest:
        for line in manifest:
            fields = line.split()
            if fields:
                declared[fields[0]] = fields[2:]
                archives[fields[0]] = fields[1]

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
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
