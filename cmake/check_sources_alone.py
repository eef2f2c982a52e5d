#!/usr/bin/env python3
"""Compiles every source that a batch of the build (cmake/VornaTargets.cmake, vorna_batch_sources) holds
after another one on its own, for syntax only, with its batch's command: in a batch a source sees the
headers that the sources before it included, so one that uses a header it does not include would build
there and fail alone, in a build that compiles each source by itself. The first source of a batch sees
nothing before it and is compiled alone already.

    check_sources_alone.py <build folder> [--jobs N] [--except-built-in <folder> <target>...]

--except-built-in leaves out the sources that another build folder, one that compiles each source by
itself (the normal build), compiles for the given targets. Prints each source that fails with the
compiler's first lines and exits with 1; nothing is written."""

import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

INCLUDE = re.compile(r'^#include "([^"]+)"\s*$', re.MULTILINE)


def alone_command(command, batch, source):
    """The batch's compile command made into a syntax check of one source."""
    words = shlex.split(command)
    checked = []
    skip = 0
    for word in words:
        if skip:
            skip -= 1
            continue
        if word in ("-o", "-MT", "-MF"):
            skip = 1
            continue
        if word in ("-c", "-MD", "-MMD") or word == batch:
            continue
        checked.append(word)
    return checked + ["-fsyntax-only", source]


def check(entry, source):
    result = subprocess.run(entry["command"], cwd=entry["directory"], capture_output=True, text=True)
    return source, result.returncode, result.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--except-built-in", nargs="+", default=[], metavar=("FOLDER", "TARGET"))
    args = parser.parse_args()
    built_alone = sources_built_in(*args.except_built_in) if args.except_built_in else set()
    with open(os.path.join(args.build, "compile_commands.json")) as stream:
        entries = json.load(stream)
    batches = os.path.join(os.path.realpath(args.build), "batches") + os.sep
    work = []
    seen = set()
    left = 0
    for entry in entries:
        batch = entry["file"]
        if not os.path.realpath(batch).startswith(batches):
            continue
        with open(batch) as stream:
            included = INCLUDE.findall(stream.read())
        command = entry["command"] if "command" in entry else shlex.join(entry["arguments"])
        folders = include_folders(command, entry["directory"])
        for path in included[1:]:
            # Batches include their sources by paths from the checkout's root, which is on the include
            # path; find the file the compiler would.
            source = next((os.path.join(folder, path) for folder in folders
                           if os.path.isfile(os.path.join(folder, path))), path)
            key = (source, command)
            if key in seen:
                continue
            if os.path.realpath(source) in built_alone:
                left += 1
                continue
            seen.add(key)
            work.append(({"command": alone_command(command, batch, source), "directory": entry["directory"]}, source))
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for source, status, errors in pool.map(lambda item: check(*item), work):
            if status != 0:
                failed.append(source)
                print(f"{source} does not compile alone:", file=sys.stderr)
                print("\n".join(errors.splitlines()[:20]), file=sys.stderr)
    compiled_elsewhere = f" ({left} more compiled alone in {args.except_built_in[0]})" if args.except_built_in else ""
    print(f"sources alone: {len(work) - len(failed)} of {len(work)} compile{compiled_elsewhere}")
    return 1 if failed else 0


def sources_built_in(folder, *targets):
    """The sources that the build folder compiles for the targets."""
    commands = subprocess.run(["ninja", "-C", folder, "-t", "commands", *targets], check=True,
                              capture_output=True, text=True).stdout
    sources = set()
    for line in commands.splitlines():
        words = shlex.split(line)
        if "-c" in words:
            sources.add(os.path.realpath(os.path.join(folder, words[words.index("-c") + 1])))
    return sources


def include_folders(command, directory):
    words = shlex.split(command)
    folders = []
    for index, word in enumerate(words):
        if word == "-I" and index + 1 < len(words):
            folders.append(words[index + 1])
        elif word.startswith("-I"):
            folders.append(word[2:])
    return [os.path.normpath(os.path.join(directory, folder)) for folder in folders]


if __name__ == "__main__":
    sys.exit(main())
