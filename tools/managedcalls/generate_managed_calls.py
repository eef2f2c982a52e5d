#!/usr/bin/env python3
"""Writes what the build compiles from the descriptions of managed calls (README.md beside this file):
each description's {name, function} entries, each of which refuses to compile where a managed stub in
the tree asks for its call with types other than its native function's; the engine's ordered table of
calls with each class's count; and the sorted names of the calls that have a native function."""

import argparse
import os
import sys

from descriptions import DescriptionError, read_class_order, read_descriptions
from stub_keys import STUB_ROOTS, tree_stubs


def c_string(text):
    return '"' + text.replace('\\', '\\\\').replace('"', '\\"') + '"'


def write_if_changed(path, text):
    """Leaves an unchanged output alone, so that what includes it does not compile again."""
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + '.tmp', 'w', encoding='utf-8') as f:
        f.write(text)
    os.replace(path + '.tmp', path)


def generated_from(source):
    return f'// Generated from {source} by tools/managedcalls/generate_managed_calls.py.\n'


def binding_entries(source, calls, stubs_by_name=None):
    """The {name, function} entries of one description. An entry whose call a stub asks for compares
    the native function's type with each such stub's signature (stubs_by_name: the call's name to the
    stubs' (path, signature as written, signature shape)), and does not compile where they disagree."""
    lines = [generated_from(source)]
    for call in calls:
        if call.function is None:
            continue
        function = f'&{call.function}'
        checks = [f'    static_assert(dorvan::managedcall::kAgree<std::remove_pointer_t<decltype({function})>, {shape}>,\n'
                  f'                  {c_string(f"{path}: InternalCall<{signature}> passes other types than {call.function} takes")});\n'
                  for path, signature, shape in (stubs_by_name or {}).get(call.name, [])]
        if not checks:
            lines.append(f'{{{c_string(call.name)}, reinterpret_cast<const void*>({function})}},\n')
            continue
        lines.append(f'{{{c_string(call.name)}, [] {{\n' + ''.join(checks) +
                     f'    return reinterpret_cast<const void*>({function});\n}}()}},\n')
    return ''.join(lines)


def stubs_by_name(source_dir, roots):
    """The stubs of the tree whose signature says how each value travels, by the name they ask for."""
    by_name = {}
    for path, signature, key, shape in tree_stubs(source_dir, roots):
        stubs = by_name.setdefault(key.partition('(')[0], [])
        if shape is not None and (path, signature, shape) not in stubs:
            stubs.append((path, signature, shape))
    return by_name


def engine_table(class_order, by_file):
    """The engine's calls, class by class in the order of the class list, each class's calls in the
    order of the descriptions."""
    by_class = {klass: [] for klass in class_order}
    for calls in by_file.values():
        for call in calls:
            if call.module_only:
                continue
            if call.klass not in by_class:
                raise DescriptionError(f'{call.where}: {call.klass} is not in the engine table\'s class list '
                                       f'(mark the class "(module only)" or list it)')
            by_class[call.klass].append(call)
    for klass, calls in by_class.items():
        if not calls:
            raise DescriptionError(f'{klass} is in the engine table\'s class list but no description gives '
                                   f'it a call')
    return by_class


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--source-dir', required=True)
    parser.add_argument('--output-dir', required=True)
    parser.add_argument('--class-order', required=True, help="the engine table's classes in order")
    parser.add_argument('--roots', nargs='+', default=STUB_ROOTS, help='the folders whose sources hold stubs')
    parser.add_argument('descriptions', nargs='+', help='the description files, lowest library first')
    args = parser.parse_args()
    # Paths in messages and in the outputs' first lines are from the checkout's root.
    output_dir = os.path.abspath(args.output_dir)
    class_order = os.path.abspath(args.class_order)
    descriptions = [os.path.relpath(path, args.source_dir) for path in args.descriptions]
    os.chdir(args.source_dir)
    try:
        by_file = read_descriptions(descriptions)
        by_class = engine_table(read_class_order(class_order), by_file)
    except DescriptionError as error:
        sys.exit(f'error: {error}')

    stubs = stubs_by_name('.', args.roots)
    for path, calls in by_file.items():
        write_if_changed(os.path.join(output_dir, path + '.inc'), binding_entries(path, calls, stubs))

    origin = generated_from('the *.calls descriptions')
    classes = [origin] + [f'{{{c_string(klass)}, {len(calls)}}},\n' for klass, calls in by_class.items()]
    names = [origin] + [f'{c_string(call.name)},\n' for calls in by_class.values() for call in calls]
    implemented = sorted(call.name for calls in by_file.values() for call in calls if call.function is not None)
    folder = os.path.join(output_dir, 'ManagedCalls')
    write_if_changed(os.path.join(folder, 'EngineInternalCallClasses.inc'), ''.join(classes))
    write_if_changed(os.path.join(folder, 'EngineInternalCallNames.inc'), ''.join(names))
    write_if_changed(os.path.join(folder, 'ImplementedInternalCalls.inc'),
                     origin + ''.join(f'{c_string(name)},\n' for name in implemented))


if __name__ == '__main__':
    main()
