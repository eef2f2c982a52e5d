#!/usr/bin/env python3
"""Checks every managed stub key in the tree against the descriptions of managed calls (README.md beside
this file): the key names a described call, and a key that carries a parameter list carries the
described one. Under tests/ a key of a class that no description mentions is a call the test registers
itself."""

import argparse
import os
import sys

from descriptions import DescriptionError, read_descriptions
from stub_keys import StubKeyError, Vocabulary, sources, stub_keys


def check_key(key, calls, described_classes, under_tests):
    """The fault of one key, or None."""
    name, parenthesis, rest = key.partition('(')
    klass, separator, _ = name.partition('::')
    if not separator:
        return f'"{key}" is not a managed call\'s name (Namespace.Class::Method)'
    call = calls.get(name)
    if call is None:
        if under_tests and klass not in described_classes:
            return None
        return f'"{name}" is not described in any *.calls file'
    if not parenthesis:
        return None
    parameters = rest[:-1] if rest.endswith(')') else None
    if parameters is None:
        return f'"{key}": the parameter list does not close'
    if call.parameters is None:
        return (f'"{key}" asks with a parameter list, which {call.where} does not give: write '
                f'{call.method}({parameters}) there')
    if parameters != call.parameters:
        return f'"{key}" asks with ({parameters}), {call.where} describes {call.method}({call.parameters})'
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--source-dir', required=True)
    parser.add_argument('--stamp', help='touched when every key checks')
    parser.add_argument('--roots', nargs='+', required=True, help='the folders whose sources hold stubs')
    parser.add_argument('descriptions', nargs='+')
    args = parser.parse_args()
    # Paths in messages are from the checkout's root.
    args.source_dir = os.path.abspath(args.source_dir)
    descriptions = [os.path.relpath(path, args.source_dir) for path in args.descriptions]
    os.chdir(args.source_dir)
    try:
        by_file = read_descriptions(descriptions)
    except DescriptionError as error:
        sys.exit(f'error: {error}')
    calls = {call.name: call for described in by_file.values() for call in described}
    described_classes = {call.klass for call in calls.values()}

    vocabulary = Vocabulary(args.source_dir)
    faults = []
    checked = 0
    for path in sources(args.source_dir, args.roots):
        with open(path, encoding='utf-8') as f:
            text = f.read()
        if 'InternalCall<' not in text:
            continue
        relative = os.path.relpath(path, args.source_dir)
        under_tests = relative.startswith('tests' + os.sep)
        try:
            for line, key in stub_keys(text, vocabulary.constants(text)):
                checked += 1
                fault = check_key(key, calls, described_classes, under_tests)
                if fault:
                    faults.append(f'{relative}:{line}: {fault}')
        except StubKeyError as error:
            faults.append(f'{relative}: {error}')
    for fault in faults:
        print(f'error: {fault}', file=sys.stderr)
    if faults:
        sys.exit(f'{len(faults)} managed stub key(s) disagree with the descriptions of managed calls')
    if not checked:
        sys.exit('error: no managed stub keys found; are the roots right?')
    if args.stamp:
        with open(args.stamp, 'w', encoding='utf-8'):
            pass


if __name__ == '__main__':
    main()
