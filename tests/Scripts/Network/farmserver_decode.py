"""Decodes what the C++ codec wrote with the test server's codec, used as a black box through its
public interface: python3 farmserver_decode.py INPUT OUTPUT (both JSON; see CrossCheckTests.cpp)."""

import json
import os
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), *[os.pardir] * 3))
sys.path.insert(0, ROOT)

from tools.farmserver.buffer import PackBuffer  # noqa: E402
from tools.farmserver.host import PackageHost  # noqa: E402
from tools.farmserver.schema import ProtocolSchema  # noqa: E402
from tools.farmserver.tests.typed_json import to_json  # noqa: E402


def main(source, target):
    with open(source, encoding="utf-8") as stream:
        job = json.load(stream)
    codec = ProtocolSchema(job["schema"]).codec
    structs = [to_json(codec.decode(entry["type"], PackBuffer.from_bytes(bytes.fromhex(entry["bytes"]))))
               for entry in job["structs"]]
    unpacked = [PackBuffer.from_bytes(bytes.fromhex(hex_text)).unpack_to_new().data().hex()
                for hex_text in job["packed"]]
    client = PackageHost.create(job["package_schema"])
    client.attach(job["package_schema"])
    server = PackageHost.create(job["package_schema"])
    server.attach(job["package_schema"])
    packages = []
    for entry in job["packages"]:
        if entry["role"] == "response":
            # The Python client sent the request that the C++ server answers.
            client.request(entry["protocol"], None if entry["protocol"] == "handshake" else {}, entry["session"])
        receiver = server if entry["role"] == "request" else client
        got = receiver.dispatch(PackBuffer.from_bytes(bytes.fromhex(entry["body"])))
        packages.append({"kind": got.kind, "name": got.name, "session": got.session, "tree": to_json(got.tree)})
    with open(target, "w", encoding="utf-8") as stream:
        json.dump({"structs": structs, "unpacked": unpacked, "packages": packages}, stream)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
