"""The frames this server sends to the farm field in a short game, as one byte
stream: after a login (user information, counters, slot list, mode, limits,
state), a planting's reply, slot and balance, a harvest's reply, slot list,
counters, balance and records notice, an item list and an action result (packages the server can send,
with made-up values), and the reply that opens another account's farm.  The
client's fuzz target over the farm's readers is seeded with it.

    python3 -m tools.farmserver.fieldframes OUTPUT [--schema PATH]

The output starts with one byte (the fuzz target's receive size, 0), then
the frames as they go over the wire."""

import argparse
import sys

from .farm import KINDS, Farm
from .schema import ProtocolSchema
from .server import DEFAULT_SCHEMA, Session


def field_frames(schema):
    # Nothing grows, so the stream is the same on every run.
    farm = Farm(rate=0)
    farm.register("visited01", "visited01", "Neighbour")
    frames = []
    session = Session(farm, schema, frames.append)
    other = farm.find("visited01")
    other.unlocked = KINDS
    farm.plant(other, 2, 4)
    farm.plant(other, 20, 7)

    def request(name, tree, session_number):
        protocol = schema.get_protocol(name)
        package = session.host.request_packed(name, tree, session_number)
        session.handle_frame(package.data())
        return protocol

    farm.register("grower01", "grower01", "Grower")
    request("login", {"account": "grower01", "password": "grower01"}, 1)
    request("command", {"action": "plant", "payload": '["5","2"]'}, 2)
    request("command", {"action": "harvest", "payload": '["5"]'}, 3)
    session.push("items", {"list": [{"number": 1, "value": "2.55"}, {"number": 3, "value": "10"},
                                    {"number": 7, "value": "0.5"}]})
    session.push("action_result", {"number": 7, "amount": 12})
    # The farm reply goes back on the session the client opens for its request (tag + 1).
    farm_protocol = schema.get_protocol("farm")
    request("farm", {"id": other.id}, farm_protocol.tag + 1)
    return b"".join(frames)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output")
    parser.add_argument("--schema", default=DEFAULT_SCHEMA)
    options = parser.parse_args(argv)
    stream = field_frames(ProtocolSchema.from_file(options.schema))
    with open(options.output, "wb") as out:
        out.write(b"\0" + stream)
    return 0


if __name__ == "__main__":
    sys.exit(main())
