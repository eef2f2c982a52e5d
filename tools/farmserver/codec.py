"""Struct encoding and decoding of message trees against schema types: a
header of little-endian 16-bit words (small integers and booleans inline, odd
words skipping tags), then length-prefixed data parts."""

from . import tree
from .buffer import PackBuffer, WireError, STANDARD_SIZE, round_up8
from .schema import BOOLEAN, INTEGER, STRING

MAX_ENCODED_SIZE = 1000000
# Deeper trees are refused rather than recursed into: no schema of the game
# nests more than a few levels, and a decoder must not be driven into the
# interpreter's recursion limit by crafted input.
MAX_DEPTH = 64
INLINE_MAX = 0x7FFE


class EncodeError(ValueError):
    """An array element that cannot be read as its array's element type."""


class DecodeError(WireError):
    """A package that does not decode against its schema type."""


def _utf8(text):
    try:
        return text.encode("utf-8")
    except UnicodeEncodeError:
        # Lone surrogates become U+FFFD, as the client's encoder writes them.
        return text.encode("utf-16", "surrogatepass").decode("utf-16", "replace").encode("utf-8")


def _elements(table):
    return [child for _, child in tree.children(table)]


class PackageCodec:
    """Encodes and decodes against one schema; keeps the buffer of the
    current run, so one thread uses it at a time."""

    def __init__(self, schema):
        self.schema = schema
        self.buffer = None

    def is_builtin(self, stype):
        return stype is not None and stype.builtin

    def _type(self, stype):
        return self.schema.get_type(stype) if isinstance(stype, str) else stype

    # -- encoding ----------------------------------------------------------

    def encode(self, stype, node):
        """Encode node as a struct of stype at the current buffer's position.
        False on failure; raises EncodeError for an unreadable array element."""
        if self.buffer is None:
            return False
        return self._encode_struct(self._type(stype), node, 0)

    def encode_into(self, stype, node, buffer):
        """Encode into buffer; true when the encoding succeeded and fit."""
        self.buffer = buffer
        return self.encode(stype, node) and not buffer.overflowed

    def encode_to_new(self, stype, node):
        """Encode into a new 2050-byte buffer, or once more into one of the
        needed size (up to 1,000,000 bytes).  None on failure."""
        stype = self._type(stype)
        buffer = PackBuffer(STANDARD_SIZE)
        if self.encode_into(stype, node, buffer):
            return buffer
        needed = buffer.position
        if needed <= buffer.end or needed > MAX_ENCODED_SIZE:
            return None
        buffer = PackBuffer(round_up8(needed))
        return buffer if self.encode_into(stype, node, buffer) else None

    def _applicable(self, field, child):
        kind = tree.kind_of(child)
        if field.array:
            return kind == tree.KIND_TABLE
        if field.type.builtin == STRING:
            return kind == tree.KIND_STRING
        if field.type.builtin == BOOLEAN:
            return kind == tree.KIND_BOOLEAN
        if field.type.builtin == INTEGER:
            return kind in (tree.KIND_INT32, tree.KIND_INT64)
        return kind == tree.KIND_TABLE

    def _encode_struct(self, stype, node, depth):
        if stype is None or stype.builtin or depth > MAX_DEPTH:
            return False
        buf = self.buffer
        header = buf.position
        buf.write_uint16(0)
        words = 0
        last_tag = -1
        data = []
        for field in stype.fields:
            child = tree.get(node, field.name)
            if child is None or field.type is None or not self._applicable(field, child):
                continue
            if field.tag <= last_tag:
                return False
            gap = field.tag - last_tag - 1
            if gap >= 1:
                buf.write_uint16(2 * gap - 1)
                words += 1
            word = 0
            if not field.array:
                kind = tree.kind_of(child)
                if field.type.builtin == BOOLEAN:
                    word = 4 if child else 2
                elif kind == tree.KIND_INT32 and 0 <= child <= INLINE_MAX:
                    word = (child + 1) * 2
            if word == 0:
                data.append((field, child))
            buf.write_uint16(word)
            words += 1
            last_tag = field.tag
        for field, child in data:
            at = buf.position
            buf.write_int32(0)
            if not self._encode_data(field, child, depth):
                return False
            self._patch_int32(at, buf.position - at - 4)
        end = buf.position
        buf.position = header
        buf.write_uint16(words)
        buf.position = end
        return True

    def _patch_int32(self, at, value):
        buf = self.buffer
        end = buf.position
        buf.position = at
        buf.write_int32(value)
        buf.position = end

    def _encode_data(self, field, child, depth):
        buf = self.buffer
        if field.array:
            elements = _elements(child)
            if field.type.builtin == INTEGER:
                wide = any(tree.kind_of(e) == tree.KIND_INT64 for e in elements)
                buf.write_byte(8 if wide else 4)
                for e in elements:
                    if wide:
                        try:
                            buf.write_int64(tree.as_long(e))
                        except ValueError as error:
                            raise EncodeError("%s: %s" % (field.name, error)) from None
                    elif tree.kind_of(e) == tree.KIND_INT32:
                        buf.write_int32(e)
                    else:
                        raise EncodeError("%s: %r is not a 32-bit integer" % (field.name, e))
            elif field.type.builtin == BOOLEAN:
                for e in elements:
                    if not isinstance(e, bool):
                        raise EncodeError("%s: %r is not a boolean" % (field.name, e))
                    buf.write_byte(1 if e else 0)
            elif field.type.builtin == STRING:
                for e in elements:
                    if not isinstance(e, str):
                        raise EncodeError("%s: %r is not a string" % (field.name, e))
                    raw = _utf8(e)
                    buf.write_int32(len(raw))
                    buf.write_bytes(raw)
            else:
                for e in elements:
                    at = buf.position
                    buf.write_int32(0)
                    if not self._encode_struct(field.type, e, depth + 1):
                        return False
                    self._patch_int32(at, buf.position - at - 4)
            return True
        if field.type.builtin == STRING:
            buf.write_bytes(_utf8(child))
        elif field.type.builtin == INTEGER:
            if tree.kind_of(child) == tree.KIND_INT64:
                if not tree.INT64_MIN <= child <= tree.INT64_MAX:
                    raise EncodeError("%s: %d does not fit 64 bits" % (field.name, child))
                buf.write_int64(child)
            else:
                buf.write_int32(child)
        else:
            return self._encode_struct(field.type, child, depth + 1)
        return True

    # -- decoding ----------------------------------------------------------

    def decode(self, stype, buffer=None):
        """Decode a struct of stype from the current (or given) buffer's
        position.  An empty struct gives None; malformed data raises
        DecodeError (or WireError for a read past the data)."""
        if buffer is not None:
            self.buffer = buffer
        stype = self._type(stype)
        if self.buffer is None or stype is None:
            raise DecodeError("no buffer or no type to decode")
        return self._decode_struct(stype, 0)

    def _decode_struct(self, stype, depth):
        if stype.builtin:
            raise DecodeError("%s is not a struct type" % stype.name)
        if depth > MAX_DEPTH:
            raise DecodeError("structs nest deeper than %d" % MAX_DEPTH)
        buf = self.buffer
        result = None
        words = buf.read_int16()
        tag = 0
        data_tags = []
        for _ in range(words):
            word = buf.read_uint16()
            if word == 0:
                data_tags.append(tag)
                tag += 1
                continue
            if word & 1:
                tag += (word + 1) // 2
                continue
            field = stype.by_tag.get(tag)
            if field is None:
                raise DecodeError("%s has no field of tag %d" % (stype.name, tag))
            if field.array or field.type is None or field.type.builtin not in (INTEGER, BOOLEAN):
                raise DecodeError("%s.%s cannot hold an inline value" % (stype.name, field.name))
            value = word // 2 - 1 if field.type.builtin == INTEGER else word != 2
            if result is None:
                result = {}
            result[field.name] = value
            tag += 1
        for tag in data_tags:
            field = stype.by_tag.get(tag)
            if field is None:
                raise DecodeError("%s has no field of tag %d" % (stype.name, tag))
            length = buf.read_int32()
            if length < 0 or buf.position + length > len(buf.bytes):
                raise DecodeError("%s.%s: data length %d runs past the data"
                                  % (stype.name, field.name, length))
            if field.type is None:
                buf.read_bytes(length)
                continue
            value = (self._decode_array(field, length, depth) if field.array
                     else self._decode_value(stype, field, length, depth))
            if result is None:
                result = {}
            result[field.name] = value
        return result

    def _decode_value(self, stype, field, length, depth):
        buf = self.buffer
        if field.type.builtin == INTEGER:
            if length == 8:
                return tree.Int64(buf.read_int64())
            if length == 4:
                return buf.read_int32()
            raise DecodeError("%s.%s: an integer of %d bytes" % (stype.name, field.name, length))
        if field.type.builtin == BOOLEAN:
            raise DecodeError("%s.%s: a boolean in a data part" % (stype.name, field.name))
        if field.type.builtin == STRING:
            return buf.read_bytes(length).decode("utf-8", "replace")
        return self._decode_struct(field.type, depth + 1)

    def _decode_array(self, field, length, depth):
        buf = self.buffer
        if field.type.builtin == INTEGER:
            width = buf.read_byte()
            count = int((length - 1) / width) if width else 0
            if count > 0 and width not in (4, 8):
                raise DecodeError("%s: integer width %d" % (field.name, width))
            if width == 8:
                elements = [tree.Int64(buf.read_int64()) for _ in range(count)]
            else:
                elements = [buf.read_int32() for _ in range(count)]
        elif field.type.builtin == BOOLEAN:
            elements = [b != 0 for b in buf.read_bytes(length)]
        elif field.type.builtin == STRING:
            elements = []
            while length > 0:
                size = self._read_part_length(field)
                elements.append(buf.read_bytes(size).decode("utf-8", "replace"))
                length -= size + 4
        else:
            elements = {} if field.key is not None else []
            while length > 0:
                size = self._read_part_length(field)
                element = self._decode_struct(field.type, depth + 1)
                if field.key is None:
                    elements.append(element)
                else:
                    key = tree.get(element, field.key)
                    if key is None or isinstance(key, (dict, list)):
                        raise DecodeError("%s: an element without its key %s"
                                          % (field.name, field.key))
                    elements[key] = element
                length -= size + 4
        return elements or None

    def _read_part_length(self, field):
        size = self.buffer.read_int32()
        if size < 0:
            raise DecodeError("%s: negative element length" % field.name)
        return size
