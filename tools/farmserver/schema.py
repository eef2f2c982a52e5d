"""The protocol schema: struct types with tagged fields, and protocols with a
request and a response type, parsed from the game's schema text.

The language: ``.Name {`` opens a type (nested at most one level inside
another type), ``name tag {`` opens a protocol whose ``request`` and
``response`` blocks are its types, and each field stands on a line of its
own as ``name tag : type``; ``*type`` is an array and ``*Type(key)`` an array
of structs keyed by each element's ``key`` child.  ``#`` starts a comment;
comments must not contain braces.
"""

import codecs
import re

INTEGER = "integer"
BOOLEAN = "boolean"
STRING = "string"
SEPARATOR = "."
REQUEST_SUFFIX = SEPARATOR + "request"
RESPONSE_SUFFIX = SEPARATOR + "response"
# Removed from the whole text before parsing, so CRLF texts parse as LF ones.
STRIPPED = "\r"
# Turns "  name 0 : type  # note" into " name 0 type " for the split.
FIELD_LINE_PATTERN = re.compile(r"\s*#.*|\s*:\s*|\s+")
FIELD_LINE_REPLACEMENT = " "
_DECIMAL = re.compile(r"[+-]?[0-9]+\Z")
_HEAD_SPLIT = re.compile(r"[ \t\n]")


class SchemaError(ValueError):
    """A schema text that cannot be parsed."""


def _parse_int(text, bits, what):
    text = text.strip()
    if not _DECIMAL.match(text):
        raise SchemaError("%s %r is not a decimal number" % (what, text))
    value = int(text)
    if not -(1 << (bits - 1)) <= value < (1 << (bits - 1)):
        raise SchemaError("%s %r does not fit %d bits" % (what, text, bits))
    return value


class SchemaField:
    __slots__ = ("name", "tag", "type_name", "type", "array", "key", "schema")

    def __init__(self, schema, name, tag, type_name, array=False, key=None):
        self.schema = schema
        self.name = name
        self.tag = tag
        self.type_name = type_name
        self.type = None
        self.array = array
        self.key = key

    def resolve(self):
        if self.type is None:
            self.type = self.schema.find_type(self.type_name)
        return self.type is not None

    def __repr__(self):
        return "SchemaField(%s %d %s%s%s)" % (
            self.name, self.tag, "*" if self.array else "", self.type_name,
            "(%s)" % self.key if self.key else "")


class SchemaType:
    def __init__(self, name, builtin=False):
        self.name = name
        # The built-in type's name, compared by the codec rather than the
        # object, so a type of one schema is coded alike by another's codec.
        self.builtin = name if builtin else None
        self.by_tag = {}
        self.by_name = {}

    @property
    def fields(self):
        """Fields in declaration order."""
        return list(self.by_tag.values())

    def add_field(self, field):
        if field.tag in self.by_tag:
            raise SchemaError("%s: a second field of tag %d" % (self.name, field.tag))
        if field.name in self.by_name:
            raise SchemaError("%s: a second field named %s" % (self.name, field.name))
        self.by_tag[field.tag] = field
        self.by_name[field.name] = field

    def resolve_fields(self):
        results = [field.resolve() for field in self.by_tag.values()]
        return all(results)

    def __repr__(self):
        return "SchemaType(%s)" % self.name


class SchemaProtocol:
    def __init__(self, name, tag):
        self.name = name
        self.tag = tag
        self.request = None
        self.response = None

    def __repr__(self):
        return "SchemaProtocol(%s %d)" % (self.name, self.tag)


class ProtocolSchema:
    def __init__(self, text=None):
        from .codec import PackageCodec
        self.protocols = {}
        self.protocols_by_tag = {}
        self.resolved = {}
        self.pending = {}
        self.integer = SchemaType(INTEGER, builtin=True)
        self.string = SchemaType(STRING, builtin=True)
        self.boolean = SchemaType(BOOLEAN, builtin=True)
        for builtin in (self.integer, self.string, self.boolean):
            self.add_type(builtin)
        self.codec = PackageCodec(self)
        if text is not None:
            SchemaParser(self).parse(text)

    @classmethod
    def from_stream(cls, stream, chunk_size=1024):
        """Parse the UTF-8 text of a binary stream read in chunks.  The
        decoder carries a character split across two chunks over whole."""
        decoder = codecs.getincrementaldecoder("utf-8")("replace")
        parts = []
        while True:
            chunk = stream.read(chunk_size)
            if not chunk:
                break
            parts.append(decoder.decode(chunk))
        parts.append(decoder.decode(b"", final=True))
        return cls("".join(parts))

    @classmethod
    def from_file(cls, path):
        with open(path, "rb") as stream:
            return cls.from_stream(stream)

    def find_type(self, name):
        return self.resolved.get(name) or self.pending.get(name)

    def get_type(self, name):
        found = self.resolved.get(name)
        if found is not None:
            return found
        found = self.pending.get(name)
        if found is not None and found.resolve_fields():
            del self.pending[name]
            self.resolved[name] = found
        return found

    def add_type(self, stype):
        if self.get_type(stype.name) is not None:
            return
        if stype.resolve_fields():
            self.resolved[stype.name] = stype
        else:
            self.pending[stype.name] = stype

    def add_protocol(self, protocol):
        if protocol.name in self.protocols or protocol.tag in self.protocols_by_tag:
            return
        self.protocols[protocol.name] = protocol
        self.protocols_by_tag[protocol.tag] = protocol

    def get_protocol(self, name):
        return self.protocols.get(name)

    def get_protocol_by_tag(self, tag):
        return self.protocols_by_tag.get(tag)


class SchemaParser:
    def __init__(self, schema):
        self.schema = schema
        self.protocol = None
        self.current = None
        self.parent = None

    @staticmethod
    def normalize(text):
        return text.replace(STRIPPED, "").strip()

    def parse(self, text):
        text = self.normalize(text)
        a = 0
        delimiters = re.compile(r"[{}\n]")
        while True:
            match = delimiters.search(text, a)
            if match is None:
                return self.schema
            b = match.start()
            mark = text[b]
            if mark == "\n":
                field = self.parse_field_line(text[a:b])
                if field is not None and self.current is not None:
                    self.current.add_field(field)
            elif mark == "{":
                head = text[a:b].strip()
                if _HEAD_SPLIT.search(head):
                    self.protocol = self.parse_protocol_head(head)
                else:
                    self.parent = self.current
                    self.current = self.new_type(head)
            else:
                if self.current is not None:
                    self.schema.add_type(self.current)
                    if self.protocol is not None:
                        self.attach_to_protocol(self.current)
                    self.current = self.parent
                    self.parent = None
                elif self.protocol is not None:
                    self.schema.add_protocol(self.protocol)
                    self.protocol = None
            a = b + 1

    def parse_protocol_head(self, head):
        parts = _HEAD_SPLIT.split(head)
        if len(parts) != 2:
            return None
        return SchemaProtocol(parts[0], _parse_int(parts[1], 32, "protocol tag"))

    def new_type(self, name):
        if name.startswith("."):
            return SchemaType(name[1:])
        if self.parent is not None:
            name = self.parent.name + SEPARATOR + name
        if self.protocol is not None:
            name = self.protocol.name + SEPARATOR + name
        return SchemaType(name)

    def attach_to_protocol(self, stype):
        if stype.name == self.protocol.name + REQUEST_SUFFIX:
            self.protocol.request = stype
        elif stype.name == self.protocol.name + RESPONSE_SUFFIX:
            self.protocol.response = stype

    def parse_field_line(self, line):
        tokens = FIELD_LINE_PATTERN.sub(FIELD_LINE_REPLACEMENT, line).strip().split(" ")
        if len(tokens) != 3:
            return None
        name, tag_text, type_text = tokens
        tag = _parse_int(tag_text, 16, "field tag")
        array = type_text.startswith("*")
        if array:
            type_text = type_text[1:]
        key = None
        if array:
            opening = type_text.find("(")
            if opening > 0:
                closing = type_text.find(")", opening)
                key = type_text[opening + 1:closing if closing >= 0 else len(type_text)]
                type_text = type_text[:opening]
        return SchemaField(self.schema, name, tag, type_text, array, key)
