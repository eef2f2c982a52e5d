"""Reads the descriptions of managed calls (*.calls; the format is in README.md beside this file)."""

import re


class DescriptionError(Exception):
    pass


class Call:
    def __init__(self, klass, method, parameters, function, module_only, where):
        self.klass = klass
        self.method = method
        # The managed parameter types ("System.String,System.Int32"), "" for none, None where no managed
        # stub in the tree asks with a parameter list.
        self.parameters = parameters
        # The native function's expression, None for the stand-in.
        self.function = function
        self.module_only = module_only
        self.where = where

    @property
    def name(self):
        return f'{self.klass}::{self.method}'


_HEADER = re.compile(r'^([A-Za-z_][\w.]*)(\s+\(module only\))?$')
_CALL = re.compile(r'^(\.?[A-Za-z_]\w*)(\(([^()\s]*)\))?(?:\s+(\S.*?))?$')


def read_description(path, text=None):
    """The calls of one description file, in its order."""
    if text is None:
        with open(path, encoding='utf-8') as f:
            text = f.read()
    calls = []
    klass = None
    module_only = False
    for number, line in enumerate(text.splitlines(), 1):
        where = f'{path}:{number}'
        stripped = line.strip()
        if not stripped or stripped.startswith('#'):
            continue
        if not line[0].isspace():
            header = _HEADER.match(stripped)
            if not header:
                raise DescriptionError(f'{where}: a class line is the managed class\'s full name, '
                                       f'optionally followed by "(module only)"')
            klass = header.group(1)
            module_only = header.group(2) is not None
            continue
        if klass is None:
            raise DescriptionError(f'{where}: a call before its class')
        call = _CALL.match(stripped)
        if not call:
            raise DescriptionError(f'{where}: a call line is the method, its managed parameter types in '
                                   f'parentheses, then the native function')
        if call.group(4) is None and module_only:
            raise DescriptionError(f'{where}: a call outside the engine table needs its native function')
        calls.append(Call(klass, call.group(1), call.group(3), call.group(4), module_only, where))
    return calls


def read_descriptions(paths):
    """The calls of every description file, by file; a name described twice is an error."""
    by_file = {}
    seen = {}
    for path in paths:
        calls = read_description(path)
        for call in calls:
            if call.name in seen:
                raise DescriptionError(f'{call.where}: {call.name} is already described at {seen[call.name]}')
            seen[call.name] = call.where
        by_file[path] = calls
    return by_file


def read_class_order(path):
    """The engine table's classes, one per line, in registration order."""
    with open(path, encoding='utf-8') as f:
        lines = [line.strip() for line in f]
    return [line for line in lines if line and not line.startswith('#')]
