"""The package host: wraps every outgoing package in a header struct (the
protocol's tag and the session) and turns a received package into a
DecodedPackage, remembering the sessions that await a response."""

import threading

from .buffer import PackBuffer, WireError, STANDARD_SIZE, round_up8
from .codec import MAX_ENCODED_SIZE
from .tree import KIND_INT32, kind_of, get as tree_get
from .schema import ProtocolSchema

HEADER_TYPE = "package"
TYPE_KEY = "type"
SESSION_KEY = "session"

KIND_REQUEST = 0
KIND_RESPONSE = 1
KIND_UNMATCHED = 2


class PackageTooLarge(WireError):
    """A package whose encoded or packed form exceeds its buffer."""


class DecodedPackage:
    __slots__ = ("session", "protocol", "kind", "tree")

    def __init__(self, session=0, protocol=None, kind=KIND_UNMATCHED, tree=None):
        self.session = session
        self.protocol = protocol
        self.kind = kind
        self.tree = tree

    @property
    def name(self):
        return self.protocol.name if self.protocol is not None else None

    def __repr__(self):
        return "DecodedPackage(kind=%d, session=%d, protocol=%s, tree=%r)" % (
            self.kind, self.session, self.name, self.tree)


class PackageHost:
    """host schema: what the peer sends on its own, and the header type;
    attached schema: what this side sends on its own."""

    def __init__(self, schema, header_type):
        self.host_schema = schema
        self.attached_schema = None
        self.header_type = header_type
        self.sessions = {}
        self._lock = threading.Lock()

    @classmethod
    def create(cls, schema, header_name=HEADER_TYPE):
        """A host over schema (or a schema text); None when the schema has no
        header type of that name."""
        if isinstance(schema, str):
            schema = ProtocolSchema(schema)
        header = schema.get_type(header_name)
        return cls(schema, header) if header is not None else None

    def attach(self, schema):
        self.attached_schema = ProtocolSchema(schema) if isinstance(schema, str) else schema

    def request(self, name, tree=None, session=0):
        """The unpacked package of request name, or None (unknown name, a tree
        for a protocol without request type, a failing encoding)."""
        with self._lock:
            return self._request(name, tree, session)

    def request_packed(self, name, tree=None, session=0):
        unpacked = self.request(name, tree, session)
        if unpacked is None:
            return None
        unpacked.position = unpacked.start
        return unpacked.pack_to_new()

    def _request(self, name, tree, session):
        attached = self.attached_schema
        if attached is None or self.host_schema is None or self.header_type is None:
            return None
        protocol = attached.get_protocol(name)
        if protocol is None:
            return None
        header = {TYPE_KEY: protocol.tag}
        if session != 0:
            header[SESSION_KEY] = session
        buf = self.host_schema.codec.encode_to_new(self.header_type, header)
        if buf is None:
            return None
        if tree is not None:
            if not self._encode_body(attached, protocol.request, tree, buf):
                needed = buf.position
                if needed > MAX_ENCODED_SIZE or needed <= buf.end:
                    return None
                buf = PackBuffer(round_up8(needed))
                if not self.host_schema.codec.encode_into(self.header_type, header, buf):
                    return None
                if not self._encode_body(attached, protocol.request, tree, buf):
                    return None
        if session != 0:
            self.sessions[session] = protocol
        return buf

    @staticmethod
    def _encode_body(schema, stype, tree, buf):
        if stype is None:
            return False
        return schema.codec.encode_into(stype, tree, buf)

    def response(self, session, tree):
        """The packed response to session, positioned at 0.  The body is left
        out when the session is not open or its protocol has no response
        type.  Raises PackageTooLarge past 2050 bytes."""
        with self._lock:
            buf = PackBuffer(STANDARD_SIZE)
            codec = self.host_schema.codec
            if not codec.encode_into(self.header_type, {SESSION_KEY: session}, buf):
                raise PackageTooLarge("response header does not fit")
            # A session is answered once: it is forgotten here, so a long connection keeps none.
            protocol = self.sessions.pop(session, None) if session != 0 else None
            if protocol is not None and protocol.response is not None:
                if not codec.encode_into(protocol.response, tree, buf):
                    if buf.overflowed:
                        raise PackageTooLarge("response to %s needs %d bytes"
                                              % (protocol.name, buf.position))
                    raise ValueError("response to %s does not encode" % protocol.name)
            packed = PackBuffer(STANDARD_SIZE)
            buf.position = buf.start
            if not buf.pack(packed):
                raise PackageTooLarge("packed response needs %d bytes" % packed.position)
            packed.position = 0
            return packed

    def dispatch(self, frame):
        """Decode one packed package.  Raises WireError on malformed data."""
        with self._lock:
            unpacked = frame.unpack_to_new()
            if unpacked is None:
                raise WireError("package does not unpack")
            unpacked.position = unpacked.start
            codec = self.host_schema.codec
            header = codec.decode(self.header_type, unpacked)
            session = tree_get(header, SESSION_KEY)
            tag = tree_get(header, TYPE_KEY)
            for value in (session, tag):
                if value is not None and kind_of(value) != KIND_INT32:
                    raise WireError("header value %r is not a 32-bit integer" % (value,))
            session = session or 0
            if tag is not None:
                protocol = self.host_schema.get_protocol_by_tag(tag)
                tree = None
                if protocol is not None and protocol.request is not None:
                    tree = codec.decode(protocol.request)
                if session != 0 and protocol is not None:
                    self.sessions[session] = protocol
                return DecodedPackage(session, protocol, KIND_REQUEST, tree)
            protocol = self.sessions.pop(session, None)
            if protocol is None:
                return DecodedPackage()
            tree = None
            if protocol.response is not None:
                tree = self.attached_schema.codec.decode(protocol.response, unpacked)
            return DecodedPackage(session, protocol, KIND_RESPONSE, tree)
