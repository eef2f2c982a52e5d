import random
import unittest

from tools.farmserver.buffer import PackBuffer, WireError
from tools.farmserver.host import (PackageHost, KIND_REQUEST, KIND_RESPONSE,
                                   KIND_UNMATCHED)

SCHEMA = """
.package {
    type 0 : integer
    session 1 : integer
}
ping 1 {
    request {
        n 0 : integer
    }
    response {
        n 0 : integer
        text 1 : string
    }
}
fire 2 {
    request {
        n 0 : integer
    }
}
hello 3 {
}
news 4 {
    request {
        text 0 : string
    }
}
"""


def packed(hex_text):
    return PackBuffer.from_bytes(bytes.fromhex(hex_text)).pack_to_new().data()


def wire(buf):
    """The bytes a frame carries, as a fresh buffer the way a receiver sees them."""
    return PackBuffer.from_bytes(buf.data())


class PackageHostTest(unittest.TestCase):
    def setUp(self):
        # Both peers speak the one schema text in both roles.
        self.client = PackageHost.create(SCHEMA)
        self.client.attach(SCHEMA)
        self.server = PackageHost.create(SCHEMA)
        self.server.attach(SCHEMA)

    def test_request_and_response_round_trip(self):
        request = self.client.request_packed("ping", {"n": 41}, 9)
        got = self.server.dispatch(wire(request))
        self.assertEqual((got.kind, got.session, got.name, got.tree),
                         (KIND_REQUEST, 9, "ping", {"n": 41}))
        reply = self.client.dispatch(wire(self.server.response(9, {"n": 42, "text": "ok"})))
        self.assertEqual((reply.kind, reply.session, reply.name, reply.tree),
                         (KIND_RESPONSE, 9, "ping", {"n": 42, "text": "ok"}))
        self.assertNotIn(9, self.client.sessions)
        self.assertNotIn(9, self.server.sessions, "an answered session is forgotten")

    def test_exact_request_bytes(self):
        unpacked = self.client.request("ping", {"n": 1}, 1)
        self.assertEqual(unpacked.data().hex(), "0200" "0400" "0400" "0100" "0400")
        packed = self.client.request_packed("ping", {"n": 1}, 1)
        self.assertEqual(packed.data().hex(), "55" "02040401" "01" "04")

    def test_session_zero_is_not_remembered(self):
        unpacked = self.client.request("ping", {"n": 1}, 0)
        self.assertEqual(unpacked.data()[:4].hex(), "0100" "0400")
        self.assertEqual(self.client.sessions, {})
        got = self.server.dispatch(wire(self.client.request_packed("ping", {"n": 1}, 0)))
        self.assertEqual(got.session, 0)
        reply = self.client.dispatch(wire(self.server.response(0, {"n": 1})))
        self.assertEqual((reply.kind, reply.session, reply.protocol, reply.tree),
                         (KIND_UNMATCHED, 0, None, None))

    def test_later_request_of_a_session_replaces_the_earlier(self):
        self.client.request("ping", {"n": 1}, 5)
        self.client.request("fire", {"n": 2}, 5)
        self.server.dispatch(wire(self.client.request_packed("fire", {"n": 2}, 5)))
        reply = self.client.dispatch(wire(self.server.response(5, None)))
        self.assertEqual((reply.kind, reply.name, reply.tree), (KIND_RESPONSE, "fire", None))
        again = self.client.dispatch(wire(self.server.response(5, None)))
        self.assertEqual(again.kind, KIND_UNMATCHED)

    def test_server_package_opens_a_session_on_the_receiver(self):
        got = self.client.dispatch(wire(self.server.request_packed("news", {"text": "hi"}, 3)))
        self.assertEqual((got.kind, got.name, got.tree), (KIND_REQUEST, "news", {"text": "hi"}))
        self.assertEqual(self.client.sessions[3].name, "news")

    def test_requests_that_give_nothing(self):
        self.assertIsNone(self.client.request("missing", {"n": 1}, 1))
        self.assertIsNone(self.client.request("hello", {"n": 1}, 1))
        self.assertIsNotNone(self.client.request("hello", None, 1))
        unattached = PackageHost.create(SCHEMA)
        self.assertIsNone(unattached.request("ping", {"n": 1}, 1))
        self.assertIsNone(PackageHost.create(SCHEMA, "nothing"))

    def test_large_body_goes_to_a_grown_buffer(self):
        text = "x" * 3000
        self.client.request("ping", {"n": 1}, 2)
        got_request = self.client.request("news", {"text": text}, 4)
        self.assertEqual(got_request.end % 8, 0)
        self.assertGreater(got_request.end, 3000)
        got = self.server.dispatch(wire(self.client.request_packed("news", {"text": text}, 4)))
        self.assertEqual(got.tree, {"text": text})

    def test_malformed_packages_raise(self):
        cases = [
            ("truncated run", bytes.fromhex("ff01") + bytes(4)),
            ("header with a 64-bit session",
             packed("0200" "0400" "0000" "08000000" "0100000000000000")),
            ("header with a string where the tag goes",
             packed("0100" "0000" "01000000" "41")),
            ("body with an undefined tag", packed("0200" "0400" "0400" "0200" "0100" "0400")),
            ("body length past the buffer",
             packed("0200" "0400" "0400" "0100" "0000" "00000100" "41")),
        ]
        for name, data in cases:
            with self.subTest(name), self.assertRaises(WireError):
                self.server.dispatch(PackBuffer.from_bytes(data))

    def test_mutated_packages_fail_only_with_wire_errors(self):
        rng = random.Random(7)
        seeds = [self.client.request("ping", {"n": 70000}, 3).data(),
                 self.client.request("news", {"text": "h\u00e9llo"}, 4).data()]
        for _ in range(3000):
            data = bytearray(rng.choice(seeds))
            for _ in range(rng.randint(1, 3)):
                at = rng.randrange(len(data))
                data[at] = rng.choice([0, 1, 2, 3, 0x7F, 0x80, 0xFF, rng.randrange(256)])
            frame = PackBuffer.from_bytes(data).pack_to_new()
            try:
                self.server.dispatch(frame)
            except WireError:
                pass

    def test_empty_frame_is_unmatched(self):
        self.assertEqual(self.server.dispatch(PackBuffer.from_bytes(b"")).kind, KIND_UNMATCHED)


if __name__ == "__main__":
    unittest.main()
