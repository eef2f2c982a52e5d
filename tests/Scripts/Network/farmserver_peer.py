"""The test server with one way of misbehaving, for the client's tests: python3 farmserver_peer.py MODE.
Prints "farmserver listening on 127.0.0.1:PORT" like the server and serves until terminated. The
account farmer01 / farmer01 exists. Modes:
  normal      the server as it is
  split       every frame goes out in two writes, apart in time (split across the client's receives)
  coalesce    a request's reply and the packages after it go out in one write
  garbage     a frame that does not decode goes before every reply
  oversized   after the opening request's reply, a frame declaring a body of 2560 bytes
  mute        heartbeats are never answered
  hangup      the connection is closed after the opening request's reply"""

import os
import struct
import sys
import threading
import time

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), *[os.pardir] * 3))
sys.path.insert(0, ROOT)

from tools.farmserver import server  # noqa: E402
from tools.farmserver.farm import Farm  # noqa: E402


def make_session(mode):
    class PeerSession(server.Session):
        def __init__(self, farm, schema, send):
            self._held = None
            self._drop = False
            self._hang_up = False
            self._real_send = send
            super().__init__(farm, schema, self._send)

        def _send(self, data):
            if mode == "split":
                self._real_send(data[:3])
                time.sleep(0.05)
                self._real_send(data[3:])
            elif self._held is not None:
                self._held.append(data)
            else:
                self._real_send(data)

        def _send_frame(self, packed):
            if self._drop:
                self._drop = False
                return
            if mode == "garbage":
                self._send(struct.pack(">H", 4) + b"\xff\xff\xff\xff")
            super()._send_frame(packed)

        def handle_frame(self, body):
            if mode == "coalesce":
                self._held = []
            try:
                super().handle_frame(body)
            finally:
                if self._held is not None:
                    held, self._held = self._held, None
                    if held:
                        self._real_send(b"".join(held))
            if self._hang_up:
                raise server.ProtocolError("hanging up as asked")

        def on_handshake(self, args):
            if mode == "oversized":
                threading.Timer(0.05, lambda: self._real_send(struct.pack(">H", 2560) + b"\x00" * 64)).start()
            if mode == "hangup":
                self._hang_up = True
            return None, ()

        def on_heartbeat(self, args):
            if mode == "mute":
                self._drop = True
            return super().on_heartbeat(args)

    return PeerSession


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else "normal"
    server.Session = make_session(mode)
    # Nothing grows, so a planted slot's amount stays as planted.
    farm = Farm(rate=0)
    farm.register("farmer01", "farmer01")
    peer = server.FarmServer(0, farm=farm)
    print("farmserver listening on 127.0.0.1:%d" % peer.port, flush=True)
    try:
        peer.serve_forever()
    finally:
        peer.server_close()


if __name__ == "__main__":
    main()
