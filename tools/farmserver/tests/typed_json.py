"""The typed JSON form of message trees used by vectors.json, so that a
reader in any language sees each node's exact kind:

null (none), {"bool": b}, {"i32": n}, {"i64": n}, {"str": s}, and
{"table": [[key, node], ...]} with children in order; a key is a JSON string
(a field name) or a JSON number (a 32-bit integer key)."""

from tools.farmserver import tree


def to_json(value):
    kind = tree.kind_of(value)
    if kind == tree.KIND_TABLE:
        return {"table": [[key, to_json(child)] for key, child in tree.children(value)]}
    if kind == tree.KIND_BOOLEAN:
        return {"bool": value}
    if kind == tree.KIND_STRING:
        return {"str": value}
    if kind == tree.KIND_INT32:
        return {"i32": int(value)}
    if kind == tree.KIND_INT64:
        return {"i64": int(value)}
    if value is None:
        return None
    raise ValueError("no typed form for %r" % (value,))


def from_json(node):
    if node is None:
        return None
    (kind, value), = node.items()
    if kind == "table":
        keys = [key for key, _ in value]
        children = [from_json(child) for _, child in value]
        if keys == list(range(len(keys))):
            return children
        return dict(zip(keys, children))
    if kind == "i64":
        return tree.Int64(value)
    if kind in ("bool", "i32", "str"):
        return value
    raise ValueError("unknown typed node %r" % (node,))
