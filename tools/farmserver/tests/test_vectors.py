"""vectors.json: message trees with their exact encodings, shared with the
client's codec so that the two implementations check each other.  "decoded"
is given where decoding yields another tree than the one encoded (inline
fields come before data parts, 64-bit widening, empty arrays as none)."""

import json
import os
import struct
import unittest

from tools.farmserver.buffer import PackBuffer
from tools.farmserver.host import PackageHost, KIND_REQUEST, KIND_RESPONSE
from tools.farmserver.schema import ProtocolSchema
from tools.farmserver.tests.typed_json import from_json, to_json

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, os.pardir, os.pardir, os.pardir))


def load():
    with open(os.path.join(HERE, "vectors.json"), encoding="utf-8") as stream:
        return json.load(stream)


class VectorsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.vectors = load()

    def test_struct_encodings(self):
        codec = ProtocolSchema(self.vectors["schema"]).codec
        for vector in self.vectors["structs"]:
            with self.subTest(vector["name"]):
                tree = from_json(vector["tree"])
                encoded = codec.encode_to_new(vector["type"], tree)
                self.assertEqual(encoded.data().hex(), vector["bytes"])
                decoded = codec.decode(vector["type"], PackBuffer.from_bytes(encoded.data()))
                self.assertEqual(to_json(decoded), vector.get("decoded", vector["tree"]))

    def test_zero_packing(self):
        for vector in self.vectors["packing"]:
            with self.subTest(vector["name"]):
                source = bytes.fromhex(vector["unpacked"])
                packed = PackBuffer.from_bytes(source).pack_to_new().data()
                self.assertEqual(packed.hex(), vector["packed"])
                unpacked = PackBuffer.from_bytes(packed).unpack_to_new().data()
                self.assertEqual(unpacked, source + bytes(-len(source) % 8))

    def test_framed_packages(self):
        with open(os.path.join(ROOT, self.vectors["packages_schema"]), encoding="utf-8") as f:
            text = f.read()
        client = PackageHost.create(text)
        client.attach(text)
        server = PackageHost.create(text)
        server.attach(text)
        for vector in self.vectors["packages"]:
            with self.subTest(vector["name"]):
                tree, session = from_json(vector["tree"]), vector["session"]
                name = vector["protocol"]
                if vector["role"] == "request":
                    sender, receiver, kind = client, server, KIND_REQUEST
                    packed = sender.request_packed(name, tree, session)
                elif vector["role"] == "push":
                    sender, receiver, kind = server, client, KIND_REQUEST
                    packed = sender.request_packed(name, tree, session)
                else:
                    # The receiver must have sent the request that this answers.
                    client.request(name, None if name == "handshake" else {}, session)
                    server.sessions[session] = server.host_schema.get_protocol(name)
                    sender, receiver, kind = server, client, KIND_RESPONSE
                    packed = sender.response(session, tree)
                body = packed.data()
                self.assertEqual((struct.pack(">H", len(body)) + body).hex(), vector["frame"])
                frame = bytes.fromhex(vector["frame"])
                got = receiver.dispatch(PackBuffer.from_bytes(frame[2:]))
                self.assertEqual((got.kind, got.name, got.session), (kind, name, session))
                self.assertEqual(to_json(got.tree), vector.get("decoded", vector["tree"]))


if __name__ == "__main__":
    unittest.main()
