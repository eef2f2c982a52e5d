"""Message trees as plain Python values.

A package's content is a tree built from these Python values:

=====================  ==========================================
Python value           node kind of the game's wire format
=====================  ==========================================
``dict``               table (string field names, or array keys)
``list``               table keyed by the indices 0, 1, 2 ...
``bool``               boolean
``str``                string
``int``                32-bit integer when it fits, else 64-bit
``Int64``              64-bit integer, whatever its value
``None``               none (also an empty struct or array)
=====================  ==========================================

A 64-bit node is never written inline and widens an integer array to
8-byte elements, so a small value that must travel as 64 bits is wrapped in
``Int64``.  Decoding yields ``Int64`` for every 8-byte integer.
"""

INT32_MIN = -(1 << 31)
INT32_MAX = (1 << 31) - 1
INT64_MIN = -(1 << 63)
INT64_MAX = (1 << 63) - 1

KIND_TABLE = 1
KIND_BOOLEAN = 2
KIND_STRING = 3
KIND_INT32 = 4
KIND_INT64 = 5
KIND_NONE = 6


class Int64(int):
    """An integer that travels as a 64-bit node even when it is small."""

    def __repr__(self):
        return "Int64(%d)" % int(self)


def kind_of(value):
    """The node kind of a Python value (bool is tested before int)."""
    if isinstance(value, (dict, list)):
        return KIND_TABLE
    if isinstance(value, bool):
        return KIND_BOOLEAN
    if isinstance(value, str):
        return KIND_STRING
    if isinstance(value, int):
        if isinstance(value, Int64) or not INT32_MIN <= value <= INT32_MAX:
            return KIND_INT64
        return KIND_INT32
    return KIND_NONE


def children(table):
    """(key, child) pairs of a table in their order; empty for a non-table."""
    if isinstance(table, dict):
        return list(table.items())
    if isinstance(table, list):
        return list(enumerate(table))
    return []


def get(node, key):
    """The child under key, or None when the node is not a table or lacks it."""
    if isinstance(node, dict):
        return node.get(key)
    if isinstance(node, list) and isinstance(key, int) and not isinstance(key, bool):
        return node[key] if 0 <= key < len(node) else None
    return None


def as_long(value):
    """A value widened to a 64-bit integer the way the client's codec does it:
    numbers widen, numeric text is parsed, an absent value gives 0."""
    if value is None:
        return 0
    if isinstance(value, bool):
        return int(value)
    if isinstance(value, int):
        result = int(value)
    elif isinstance(value, float):
        result = round(value)
    elif isinstance(value, str):
        try:
            result = int(value.strip())
        except ValueError:
            raise ValueError("not a number: %r" % value) from None
    else:
        raise ValueError("cannot convert %r to a 64-bit integer" % (value,))
    if not INT64_MIN <= result <= INT64_MAX:
        raise ValueError("%d does not fit 64 bits" % result)
    return result


# Literals of the log rendering of a tree.
_INDENT = "  "
_OPEN = "{\n"
_KEY_BEFORE = ""
_KEY_AFTER = ":\n"
_ABSENT = "nil"
_LINE_END = "\n"
MASK = "******"


def _carries(key, child, masked, action=None):
    """A command's payload is a list written as text; a password change carries
    the new password in it, so a payload naming a masked key is masked whole, and
    so is the payload of a package whose action is a masked key (the changed
    field pushed back)."""
    return key == "payload" and isinstance(child, str) and (
        action in masked or any('"%s"' % name in child for name in masked))


def dump_tree(node, depth=0, masked=()):
    """Text rendering of a tree for logs.  Values under a key in ``masked``
    (the credential) are shown as a mask, at any depth."""
    indent = _INDENT * max(depth, 0)
    if isinstance(node, (dict, list)):
        parts = [indent, _OPEN]
        action = node.get("action") if isinstance(node, dict) else None
        for key, child in children(node):
            parts += [_INDENT * (depth + 1), _KEY_BEFORE, str(key), _KEY_AFTER]
            if not isinstance(child, (dict, list)) and (key in masked or _carries(key, child, masked, action)):
                parts += [_INDENT * (depth + 1), MASK, _LINE_END]
            else:
                parts.append(dump_tree(child, depth + 1, masked))
        return "".join(parts)
    return indent + (_ABSENT if node is None else str(node)) + _LINE_END
