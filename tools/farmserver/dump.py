"""Byte dump of a buffer for diagnostics."""

CHUNK = 16
BYTE_FORMAT = "%02X"
SEPARATOR = " "
LINE_END = "\n"


def dump_bytes(buffer, log=None):
    """The bytes from the buffer's position to its high-water mark, 16 to a
    line; logged once through log when given.  Advances the position to the
    high-water mark."""
    lines = []
    while buffer.position < buffer.high_water:
        count = min(CHUNK, buffer.high_water - buffer.position)
        chunk = buffer.read_bytes(count)
        lines.append("".join(BYTE_FORMAT % b + SEPARATOR for b in chunk) + LINE_END)
    text = "".join(lines)
    if log is not None:
        log(text)
    return text
