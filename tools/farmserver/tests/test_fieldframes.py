"""The farm field's frames for the client's fuzz seeds: whole frames that the
client's side of the host reads back as the packages of a short game."""

import struct
import unittest

from tools.farmserver.buffer import PackBuffer
from tools.farmserver.fieldframes import field_frames
from tools.farmserver.host import PackageHost, KIND_REQUEST, KIND_RESPONSE
from tools.farmserver.schema import ProtocolSchema
from tools.farmserver.server import DEFAULT_SCHEMA


class FieldFramesTest(unittest.TestCase):
    def test_the_stream_holds_the_games_packages_in_order(self):
        schema = ProtocolSchema.from_file(DEFAULT_SCHEMA)
        stream = field_frames(schema)
        client = PackageHost.create(schema)
        client.attach(schema)
        # The client's requests: their sessions must be open for the replies to decode.
        for session, name in ((1, "login"), (2, "command"), (3, "command"),
                              (schema.get_protocol("farm").tag + 1, "farm")):
            client.request_packed(name, None, session)
        names, at = [], 0
        while at < len(stream):
            (length,) = struct.unpack_from(">H", stream, at)
            body = stream[at + 2:at + 2 + length]
            self.assertEqual(len(body), length)
            at += 2 + length
            package = client.dispatch(PackBuffer.from_bytes(body))
            self.assertIn(package.kind, (KIND_REQUEST, KIND_RESPONSE))
            if package.kind == KIND_REQUEST:
                names.append(package.protocol.name)
            else:
                names.append("reply")
        self.assertEqual(names, ["reply", "user_info", "counters", "slots", "mode", "limits", "state",
                                 "broadcast", "reply", "slot", "profile_update", "reply", "slots", "counters",
                                 "profile_update", "status", "mode", "broadcast", "items", "action_result",
                                 "reply"])


if __name__ == "__main__":
    unittest.main()
