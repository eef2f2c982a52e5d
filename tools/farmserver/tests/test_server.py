import contextlib
import io
import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from tools.farmserver.buffer import PackBuffer
from tools.farmserver.farm import Farm, KINDS, SEED_PRICES, SLOTS
from tools.farmserver.host import PackageHost, KIND_REQUEST, KIND_RESPONSE
from tools.farmserver.schema import ProtocolSchema
from tools.farmserver.server import (DEFAULT_IDLE_TIMEOUT, DEFAULT_SCHEMA, FarmServer, check_tree,
                                     main)

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), os.pardir, os.pardir, os.pardir))
with open(DEFAULT_SCHEMA, encoding="utf-8") as _stream:
    SCHEMA_TEXT = _stream.read()
ACCOUNT, PASSWORD = "farmer01", "harvest1"


class Client:
    """The client side of one connection, built on the same package host."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.host = PackageHost.create(SCHEMA_TEXT)
        self.host.attach(SCHEMA_TEXT)
        self.session = 0

    def close(self):
        self.sock.close()

    def send(self, name, tree=None):
        self.session += 1
        body = self.host.request_packed(name, tree, self.session).data()
        self.sock.sendall(struct.pack(">H", len(body)) + body)

    def receive(self):
        (length,) = struct.unpack(">H", self._read(2))
        return self.host.dispatch(PackBuffer.from_bytes(self._read(length)))

    def call(self, name, tree=None, pushes=0):
        """Send a request; its reply and the packages pushed after it."""
        self.send(name, tree)
        reply = self.receive()
        return reply, [self.receive() for _ in range(pushes)]

    def _read(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise ConnectionError("closed by the server")
            data += chunk
        return data

    def is_closed_by_server(self):
        try:
            return self.sock.recv(1) == b""
        except ConnectionResetError:
            return True


class ServingTest(unittest.TestCase):
    """A server on loopback for each test, and the clients it connects."""

    idle_timeout = DEFAULT_IDLE_TIMEOUT
    # Nothing grows unless a test asks for it, so that amounts are exact.
    growth_rate = 0
    clock = staticmethod(time.monotonic)

    def setUp(self):
        farm = Farm(self.growth_rate, self.clock)
        farm.register(ACCOUNT, PASSWORD, "Ada")
        self.server = FarmServer(0, farm=farm, idle_timeout=self.idle_timeout)
        self.thread = threading.Thread(target=self.server.serve_forever, args=(0.02,), daemon=True)
        self.thread.start()
        self.clients = []

    def tearDown(self):
        for client in self.clients:
            client.close()
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()

    def connect(self):
        client = Client(self.server.port)
        self.clients.append(client)
        return client

    def login(self, client):
        reply, pushes = client.call("login", {"account": ACCOUNT, "password": PASSWORD}, pushes=7)
        self.assertEqual(reply.tree, {"code": 0})
        return pushes


class ServerTest(ServingTest):
    def test_heartbeat_and_login(self):
        client = self.connect()
        reply, _ = client.call("handshake")
        self.assertEqual((reply.kind, reply.name, reply.tree), (KIND_RESPONSE, "handshake", None))
        reply, _ = client.call("heartbeat", {"tick": 0})
        self.assertEqual((reply.kind, reply.session, reply.tree), (KIND_RESPONSE, 2, {"tick": 0}))
        user, counters, slots, mode, limits, state, news = self.login(client)
        self.assertEqual([p.kind for p in (user, counters, slots, mode, limits, state, news)], [KIND_REQUEST] * 7)
        # The ticker's welcome.
        self.assertEqual((news.name, news.tree),
                         ("broadcast", {"payload": "Welcome to the farm, Ada! The ticker brings the farm's news."}))
        self.assertEqual((user.name, user.tree["account"], user.tree["name"],
                          user.tree["password"], user.tree["value"]),
                         ("user_info", ACCOUNT, "Ada", PASSWORD, "100.0"))
        # A new farm stands at the first level: its first level icon only.
        self.assertEqual((counters.name, counters.tree), ("counters", {"icon1": 1, "icon2": 0, "icon3": 0, "icon4": 0}))
        self.assertEqual(slots.name, "slots")
        self.assertEqual([s["id"] for s in slots.tree["list"]], list(range(1, SLOTS + 1)))
        self.assertEqual((mode.name, mode.tree["mode"], [e["number"] for e in mode.tree["list"]]),
                         ("mode", 3, list(range(1, KINDS + 1))))
        self.assertEqual((limits.name, [e["v1"] for e in limits.tree["list"]], [e["v3"] for e in limits.tree["list"]]),
                         ("limits", list(range(1, KINDS + 1)), [5, 10, 20, 40, 80, 160, 320]))
        self.assertEqual((state.name, state.tree),
                         ("state", {"daily": ",".join(["0"] * 7), "monthly": ",".join(["0"] * 12)}))

    def test_transfer_moves_the_balance_when_it_is_covered(self):
        self.server.farm.register("farmer02", "secret99", "Bea")
        client = self.connect()
        self.login(client)
        for name, tree in [("more than the balance", {"account": "farmer02", "value": 130}),
                           ("own account", {"account": ACCOUNT, "value": 10}),
                           ("unknown account", {"account": "nobody99", "value": 10}),
                           ("nothing", {"account": "farmer02", "value": 0}),
                           ("a taking", {"account": "farmer02", "value": -50})]:
            with self.subTest(name):
                reply, _ = client.call("transfer", tree)
                self.assertEqual(reply.tree, None)
        self.assertEqual((self.server.farm.find(ACCOUNT).balance, self.server.farm.find("farmer02").balance),
                         (100, 100), "refused transfers move nothing")
        reply, (update,) = client.call("transfer", {"account": "farmer02", "value": 100}, pushes=1)
        self.assertEqual((update.name, update.tree), ("profile_update", {"action": "value", "payload": "0.0"}))
        self.assertEqual((self.server.farm.find(ACCOUNT).balance, self.server.farm.find("farmer02").balance),
                         (0, 200))
        # The sender's balance no longer covers a second transfer.
        client.call("transfer", {"account": "farmer02", "value": 10})
        self.assertEqual(self.server.farm.find("farmer02").balance, 200)

    def test_a_gift_gives_a_holding_away_for_a_coin_a_unit(self):
        client = self.connect()
        self.assertEqual(client.call("give", {"number": 2, "amount": 5})[0].tree, {"code": 1})
        self.login(client)
        player = self.server.farm.find(ACCOUNT)
        player.holdings[2] = 40
        # No such kind, nothing, a taking, more than is held: refused, nothing changes.
        for kind, amount in [(0, 5), (8, 5), (2, 0), (2, -5), (2, 41)]:
            with self.subTest(kind=kind, amount=amount):
                self.assertEqual(client.call("give", {"number": kind, "amount": amount})[0].tree, {"code": 2})
        self.assertEqual((player.holdings[2], player.balance), (40, 100))
        reply, (balance, counters, mode) = client.call("give", {"number": 2, "amount": 40}, pushes=3)
        self.assertEqual(reply.tree, {"code": 0})
        self.assertEqual((player.holdings[2], player.balance), (0, 140))
        self.assertEqual((balance.name, balance.tree), ("profile_update", {"action": "value", "payload": "140.0"}))
        self.assertEqual((counters.name, counters.tree), ("counters", {"icon1": 1, "icon2": 0, "icon3": 0, "icon4": 0}))
        self.assertEqual((mode.name, mode.tree["list"][1]), ("mode", {"number": 2, "value": "0.0"}))
        self.assertIn({"kind": 2, "text": "0"}, client.call("detail", {})[0].tree["list"])

    def test_the_daily_gift_is_given_once_a_day(self):
        client = self.connect()
        client.call("claim", {})
        self.login(client)
        player = self.server.farm.find(ACCOUNT)
        self.assertEqual(player.balance, 100, "claimed before the login")
        _, (balance, alert) = client.call("claim", {}, pushes=2)
        self.assertEqual((balance.name, balance.tree), ("profile_update", {"action": "value", "payload": "120.0"}))
        self.assertEqual((alert.name, alert.tree), ("alert", {"action": "Your daily gift: 20 coins."}))
        # Again the same day, also from another connection: a notice, no coins.
        for again in (client, self.connect()):
            if again is not client:
                self.login(again)
            _, (alert,) = again.call("claim", {}, pushes=1)
            self.assertEqual((alert.name, alert.tree["action"], player.balance),
                             ("alert", "Today's gift is taken. Come back tomorrow.", 120))
        # The next day it is given again.
        player.claimed_on = "2000-01-01"
        _, (balance, _) = client.call("claim", {}, pushes=2)
        self.assertEqual(balance.tree["payload"], "140.0")

    def test_tending_grows_a_slot_and_taking_gives_what_it_grew(self):
        client = self.connect()
        self.login(client)
        player = self.server.farm.find(ACCOUNT)
        client.call("command", {"action": "plant", "payload": '["2","1"]'}, pushes=2)
        water = {"action": "water", "payload": '["2"]'}
        take = {"action": "refill", "payload": '["2"]'}
        # Nothing grew yet (nothing grows here): nothing to take; an empty slot, no slot, no number:
        # nothing to tend or take.
        self.assertEqual(client.call("command", take)[0].tree, {"code": 2})
        for payload in ['["1"]', '["0"]', '["21"]', '["x"]']:
            with self.subTest(payload=payload):
                for action in ("water", "refill"):
                    self.assertEqual(client.call("command", {"action": action, "payload": payload})[0].tree, {"code": 2})
        reply, (slot,) = client.call("command", water, pushes=1)
        self.assertEqual((reply.tree, slot.name, slot.tree), ({"code": 0}, "slot", {"id": 2, "kind": 1, "count": 1, "text": "51"}))
        reply, (balance,) = client.call("command", take, pushes=1)
        self.assertEqual(reply.tree, {"code": 0})
        self.assertEqual((balance.name, balance.tree), ("profile_update", {"action": "value", "payload": "145.0"}))
        self.assertEqual((player.holdings[1], self.server.farm.slot_view(player, 2)["text"]), (50, "1"))
        self.assertEqual(client.call("command", take)[0].tree, {"code": 2}, "taken twice")
        # Tending stops at the kind's last stage.
        for _ in range(12):
            client.call("command", water, pushes=1)
        self.assertEqual(self.server.farm.slot_view(player, 2)["text"], "600")
        self.assertEqual(client.call("command", water)[0].tree, {"code": 2})

    def test_another_farm_is_asked_for_a_share_once_a_day(self):
        other = self.server.farm.register("farmer02", "secret99", "Bea")
        client = self.connect()
        self.login(client)
        player = self.server.farm.find(ACCOUNT)
        ask = {"action": "share", "payload": '["%d"]' % other.id}
        self.assertEqual(client.call("farm", {"id": other.id})[0].tree["flag"], 0)
        reply, (balance,) = client.call("command", ask, pushes=1)
        self.assertEqual((reply.tree, balance.tree["payload"], other.balance), ({"code": 1}, "105.0", 100))
        # Asked today, the own farm, no such farm: not possible, and the farm reply says so beforehand.
        for account in (other.id, player.id, 99):
            with self.subTest(account=account):
                self.assertEqual(client.call("command", {"action": "share", "payload": '["%d"]' % account})[0].tree, {"code": 3})
        self.assertEqual(client.call("farm", {"id": other.id})[0].tree["flag"], 1)
        self.assertEqual(player.balance, 105)
        # The next day it may be asked again.
        player.asked[other.id] = "2000-01-01"
        self.assertEqual(client.call("farm", {"id": other.id})[0].tree["flag"], 0)
        self.assertEqual(client.call("command", ask, pushes=1)[0].tree, {"code": 1})

    def test_joining_the_festival_gives_a_place_and_a_share_once(self):
        self.server.farm.register("farmer02", "secret99", "Bea")
        client, second = self.connect(), self.connect()
        self.login(client)
        second.call("login", {"account": "farmer02", "password": "secret99"}, pushes=7)
        player = self.server.farm.find(ACCOUNT)
        player.holdings.update({2: 35, 5: 12})
        join = {"action": "daily", "payload": '["daily"]'}
        self.assertEqual(second.call("command", join, pushes=5)[0].tree, {"code": 0})
        reply, (place, share, balance, items, days) = client.call("command", join, pushes=5)
        self.assertEqual(reply.tree, {"code": 0})
        self.assertEqual((place.name, place.tree), ("action_result", {"number": 2, "amount": 2}))
        # A share of 10 coins and one for every ten units held.
        self.assertEqual((share.name, share.tree), ("profile_update", {"action": "level", "payload": "14"}))
        self.assertEqual(balance.tree["payload"], "114.0")
        self.assertEqual((items.name, items.tree), ("items", {"list": [{"number": 2, "value": "35.0"},
                                                                        {"number": 5, "value": "12.0"}]}))
        self.assertEqual((days.name, days.tree["action"], days.tree["payload"]),
                         ("status", "timer", self.server.farm.festival_ends))
        self.assertGreater(days.tree["payload"], time.time() + 3 * 86400)
        # Joining again keeps the place and the share, and gives nothing more.
        _, (place, share, balance, _, _) = client.call("command", join, pushes=5)
        self.assertEqual((place.tree["number"], share.tree["payload"], player.balance), (2, "14", 114))

    def test_a_verified_number_registers_or_sets_its_accounts_password_anew(self):
        self.server.farm.register("farmer02", "secret99", "Bea", "13900000009")
        client = self.connect()
        for number, answer in [("13900000001", "13900000001"), (ACCOUNT, ACCOUNT), ("", ""), ("1" * 60, "")]:
            with self.subTest(number=number):
                self.assertEqual(client.call("sms_code", {"account": number})[0].tree, {"code": answer})
        # A new number registers; an account's name or its phone sets its password anew.
        for number, password, said, account in [
                ("13900000001", "seeds-123", "Registered: log in as 13900000001 with the new password.", "13900000001"),
                (ACCOUNT, "sprout-22", "New password set: log in as farmer01 with it.", ACCOUNT),
                ("13900000009", "berry-333", "New password set: log in as farmer02 with it.", "farmer02")]:
            with self.subTest(number=number):
                reply, _ = client.call("sms_register", {"account": number, "password": password})
                self.assertEqual(reply.tree, {"code": said})
                self.assertTrue(self.server.farm.find(account).check_password(password))
        refused = client.call("sms_register", {"account": ACCOUNT, "password": "short"})[0].tree
        self.assertEqual(refused, {"code": "The number could not be verified. Please try again."})
        self.assertTrue(self.server.farm.find(ACCOUNT).check_password("sprout-22"))

    def test_state_counts_harvests_by_day_and_month(self):
        import time as clock
        from tools.farmserver.farm import state_values
        now = clock.mktime((2026, 3, 10, 12, 0, 0, 0, 0, -1))
        day = 86400
        harvests = [now - day, now - day, now - 3 * day, now - 8 * day, now,
                    clock.mktime((2026, 1, 5, 12, 0, 0, 0, 0, -1)),
                    clock.mktime((2025, 12, 5, 12, 0, 0, 0, 0, -1))]
        values = state_values(harvests, now)
        self.assertEqual(values["daily"], "2,0,1,0,0,0,0")
        # March: five (today, the 9th, the 7th, the 2nd); January: one; December of last year: none.
        self.assertEqual(values["monthly"], "5,0,1,0,0,0,0,0,0,0,0,0")

    def test_demo_harvest_history_gives_the_daily_values(self):
        import argparse
        import time as clock
        from tools.farmserver.farm import state_values
        from tools.farmserver.server import daily_counts, past_harvests
        # Early in a month, so that the seven days reach back into the month before.
        now = clock.mktime((2026, 3, 3, 9, 30, 0, 0, 0, -1))
        counts = daily_counts("5,0,3,1,4,2,5")
        values = state_values(past_harvests(counts, now), now)
        self.assertEqual(values["daily"], "5,0,3,1,4,2,5")
        self.assertEqual(values["monthly"], "5,15,0,0,0,0,0,0,0,0,0,0")
        self.assertEqual(daily_counts(""), [])
        for refused in ["1,2,3", "1,2,3,4,5,6,7,8", "1,2,x,4,5,6,7", "1,2,-3,4,5,6,7", "1,2,3,4,5,6,1001"]:
            with self.subTest(refused=refused), self.assertRaises(argparse.ArgumentTypeError):
                daily_counts(refused)

    def test_login_refusals(self):
        client = self.connect()
        for account, password, code in [("nobody99", PASSWORD, 1), (ACCOUNT, "wrong123", 2),
                                         (ACCOUNT, PASSWORD + "\x00", 2), (ACCOUNT, PASSWORD + "\x00\x00", 2),
                                         (ACCOUNT + "\x00", PASSWORD, 1)]:
            with self.subTest(account=account, password=password):
                reply, _ = client.call("login", {"account": account, "password": password})
                self.assertEqual(reply.tree, {"code": code})
        self.login(client)

    def test_ranking_and_search_need_a_login(self):
        client = self.connect()
        self.assertEqual(client.call("ranking", {"page": 1})[0].tree, {"total": 0})
        self.assertEqual(client.call("search", {"account": ACCOUNT})[0].tree, {"account": ""})
        self.login(client)
        self.assertEqual(client.call("ranking", {"page": 1})[0].tree["total"], 1)
        self.assertEqual(client.call("search", {"account": ACCOUNT})[0].tree["name"], "Ada")

    def test_register_then_login(self):
        client = self.connect()
        tree = {"account": "13800000000", "password": "pass1234", "phone": "13800000000"}
        self.assertEqual(client.call("register", tree)[0].tree, {"code": 0})
        self.assertEqual(client.call("register", tree)[0].tree, {"code": 1})
        for name, invalid in [("short password", {"password": "12345"}),
                              ("long phone", {"phone": "9" * 49}),
                              ("long account", {"account": "\u6f22" * 17}),
                              ("a NUL in the name", {"account": "13900000000\x00"}),
                              ("a tab in the name", {"account": "139000\t00000"}),
                              ("a space at the end", {"account": "13900000000 "}),
                              ("a space at the start", {"account": " 13900000000"})]:
            with self.subTest(name):
                refused = dict(tree, account="13900000000")
                refused.update(invalid)
                self.assertEqual(client.call("register", refused)[0].tree, {"code": 2})
        reply, _ = client.call("login", {"account": tree["account"], "password": "pass1234"},
                               pushes=7)
        self.assertEqual(reply.tree, {"code": 0})

    def test_planting_and_harvesting_show_on_the_farm(self):
        client = self.connect()
        plant = {"action": "plant", "payload": '["3","3"]'}
        self.assertEqual(client.call("command", plant)[0].tree, {"code": 1})  # not logged in
        self.login(client)
        reply, (slot, balance) = client.call("command", plant, pushes=2)
        self.assertEqual(reply.tree, {"code": 0})
        self.assertEqual((slot.name, slot.tree), ("slot", {"id": 3, "kind": 3, "count": 1, "text": "1"}))
        # The seed of kind 3 costs 20.
        self.assertEqual((balance.name, balance.tree), ("profile_update", {"action": "value", "payload": "80.0"}))
        self.assertEqual(client.call("command", plant)[0].tree, {"code": 2})  # occupied
        farm, _ = client.call("farm", {"id": 1})
        # The player's own farm cannot be asked for a share (flag 1).
        self.assertEqual((farm.tree["flag"], farm.tree["name"], farm.tree["value"]), (1, "Ada", "80.0"))
        self.assertEqual(farm.tree["list"][2], {"id": 3, "kind": 3, "count": 1, "text": "1"})
        watcher = self.connect()
        self.login(watcher)
        reply, (slots, counters, balance, records, mode, news) = client.call(
            "command", {"action": "harvest", "payload": '["3"]'}, pushes=6)
        # Every logged-in player hears of the harvest, the harvester too.
        self.assertEqual((news.name, news.tree), ("broadcast", {"payload": "Ada harvested 1 of Corn."}))
        self.assertEqual(watcher.receive().tree, news.tree)
        self.assertEqual(reply.tree, {"code": 0})
        # The new record is announced, so that the record list is fetched again.
        self.assertEqual((records.name, records.tree), ("status", {"action": "records", "payload": 0}))
        self.assertEqual(slots.tree["list"][2]["count"], 0)
        # The first harvest unlocks kind 4 and reaches the second level.
        self.assertEqual((counters.name, counters.tree), ("counters", {"icon1": 1, "icon2": 1, "icon3": 0, "icon4": 0}))
        self.assertEqual((mode.name, mode.tree["mode"]), ("mode", 4))
        self.assertEqual((balance.name, balance.tree), ("profile_update", {"action": "value", "payload": "81.0"}))
        detail, _ = client.call("detail", {})
        self.assertIn({"kind": 3, "text": "1"}, detail.tree["list"])
        for payload in ["not json", '{"3": "5"}', '["3", 5]', "[" * 1500, '["99","1"]', '["4","0"]', '["4","8"]']:
            with self.subTest(payload=payload[:20]):
                bad = {"action": "plant", "payload": payload}
                self.assertEqual(client.call("command", bad)[0].tree, {"code": 2})

    def test_planting_refuses_locked_kinds_and_seeds_the_balance_does_not_cover(self):
        client = self.connect()
        self.login(client)
        player = self.server.farm.find(ACCOUNT)
        # (balance, kind, code): kinds above the three unlocked ones are refused (3) whatever the balance;
        # an unlocked kind whose price exceeds the balance is refused (4); the price itself is enough.
        for balance, kind, code in [(1000, 4, 3), (1000, 7, 3), (19, 3, 4), (0, 1, 4), (20, 3, 0), (5, 1, 0)]:
            with self.subTest(balance=balance, kind=kind):
                player.balance = balance
                plant = {"action": "plant", "payload": '["%d","%d"]' % (kind, kind)}
                reply, pushes = client.call("command", plant, pushes=2 if code == 0 else 0)
                self.assertEqual(reply.tree, {"code": code})
                planted = player.slots[kind - 1]
                self.assertEqual((planted.count, planted.kind), (1, kind) if code == 0 else (0, 0))
                self.assertEqual(player.balance, balance - SEED_PRICES[kind - 1] if code == 0 else balance)
                if code == 0:
                    self.assertEqual(pushes[1].tree, {"action": "value", "payload": "%d.0" % player.balance})
                    self.server.farm.harvest(player, kind)
        # Once unlocked, a kind plants at its price.
        player.unlocked, player.balance = 4, 100
        reply, _ = client.call("command", {"action": "plant", "payload": '["4","4"]'}, pushes=2)
        self.assertEqual((reply.tree, player.balance), ({"code": 0}, 60))

    def test_records_and_stats_hold_the_harvests(self):
        client = self.connect()
        # Nothing before a login, and nothing before a harvest.
        self.assertEqual(client.call("records", {"page": 1})[0].tree, {"total": 0})
        self.assertEqual(client.call("stats", {"category": 1})[0].tree, {"total": 0})
        self.login(client)
        self.assertEqual(client.call("records", {"page": 1})[0].tree["total"], 0)
        player = self.server.farm.find(ACCOUNT)
        player.balance = 10000
        # 22 harvests: kind 2 on each slot and then on the first again, then kind 1 on the first.
        # The 1st, 3rd, 6th and 10th harvests each unlock a kind: the new mode comes with them, and the
        # level icons count up to the fourth.
        for number, (kind, slot) in enumerate([(2, n) for n in range(1, 21)] + [(2, 1), (1, 1)], 1):
            client.call("command", {"action": "plant", "payload": '["%d","%d"]' % (slot, kind)}, pushes=2)
            unlocks = number in (1, 3, 6, 10)
            _, pushes = client.call("command", {"action": "harvest", "payload": '["%d"]' % slot},
                                    pushes=6 if unlocks else 5)
            level = 1 + sum(1 for at in (1, 3, 6) if number >= at)
            with self.subTest(harvest=number):
                self.assertEqual(pushes[1].tree, {"icon%d" % n: int(n <= level) for n in range(1, 5)})
                if unlocks:
                    self.assertEqual((pushes[4].name, pushes[4].tree["mode"]),
                                     ("mode", 3 + [1, 3, 6, 10].index(number) + 1))
        self.assertEqual(player.unlocked, KINDS)
        first, _ = client.call("records", {"page": 1})
        self.assertEqual((first.tree["total"], len(first.tree["list"])), (22, 20))
        self.assertEqual(first.tree["list"][0], {"id": 22, "name": "Ada", "text": "Harvest of Wheat: 1", "state": 0})
        self.assertEqual(first.tree["list"][1]["text"], "Harvest of Carrot: 1")
        second, _ = client.call("records", {"page": 2})
        self.assertEqual([r["id"] for r in second.tree["list"]], [2, 1])
        # Opening a record handles it.
        client.call("record", {"record": 2})
        second, _ = client.call("records", {"page": 2})
        self.assertEqual([r["state"] for r in second.tree["list"]], [1, 0])
        self.assertLessEqual(len(client.host.response(1, first.tree).data()), 2046)
        stats, _ = client.call("stats", {"category": 1})
        self.assertEqual(stats.tree, {"total": 1, "list": [{
            "name": "Ada", "tab_a": [{"number": 1, "value": "1.0"}, {"number": 2, "value": "21.0"}],
            "tab_b": [{"number": 1, "value": "1.0"}, {"number": 2, "value": "21.0"}]}]})

    def test_profile_commands(self):
        client = self.connect()
        self.login(client)
        reply, (update,) = client.call("command", {"action": "profile",
                                                   "payload": '["name","Bea"]'}, pushes=1)
        self.assertEqual((reply.tree, update.name, update.tree),
                         ({"code": 0}, "profile_update", {"action": "name", "payload": "Bea"}))
        refused = {"action": "profile", "payload": '["colour","red"]'}
        self.assertEqual(client.call("command", refused)[0].tree, {"code": 2})
        # A new password comes back as the other fields do, so that the client remembers it.
        new_password = {"action": "profile", "payload": '["password","sprout22"]'}
        reply, (update,) = client.call("command", new_password, pushes=1)
        self.assertEqual((reply.tree, update.name, update.tree),
                         ({"code": 0}, "profile_update", {"action": "password", "payload": "sprout22"}))
        other = self.connect()
        reply, _ = other.call("login", {"account": ACCOUNT, "password": PASSWORD})
        self.assertEqual(reply.tree, {"code": 2})
        reply, (user, *_) = other.call("login", {"account": ACCOUNT, "password": "sprout22"},
                                        pushes=7)
        self.assertEqual((reply.tree, user.tree["name"]), ({"code": 0}, "Bea"))

    def test_largest_ranking_page_fits_a_frame(self):
        for i in range(30):
            self.server.farm.register("player%03d" % i, "secret99", "\U0001f33e" * 12)
        client = self.connect()
        self.login(client)
        reply, _ = client.call("ranking", {"page": 1})
        self.assertEqual((reply.tree["total"], len(reply.tree["list"])), (31, 20))
        self.assertEqual(reply.tree["list"][0]["rank"], 1)

    def test_requests_without_reply_fields_get_a_bare_response(self):
        client = self.connect()
        reply, _ = client.call("claim", {})
        self.assertEqual((reply.kind, reply.name, reply.tree), (KIND_RESPONSE, "claim", None))
        self.assertEqual(client.call("heartbeat", {"tick": 0})[0].tree, {"tick": 0})

    def test_record_reply_carries_its_answer_and_note(self):
        client = self.connect()
        self.assertEqual(client.call("record", {"record": 7})[0].tree["value"], "0")
        client.call("confirm", {"record": 7, "action": "2"})
        client.call("message", {"record": 7, "record_text": "a barn", "message": "fixed"})
        client.call("confirm", {"record": 8, "action": "x" * 200})
        tree = client.call("record", {"record": 7})[0].tree
        self.assertEqual((tree["id"], tree["value"], tree["caption"]), (7, "2", "fixed"))
        self.assertEqual(client.call("record", {"record": 8})[0].tree["value"], "0")
        # Another connection has its own records.
        self.assertEqual(self.connect().call("record", {"record": 7})[0].tree["caption"], "")

    def test_frame_arriving_in_pieces(self):
        client = self.connect()
        body = client.host.request_packed("heartbeat", {"tick": 0}, 1).data()
        for byte in struct.pack(">H", len(body)) + body:
            client.sock.sendall(bytes((byte,)))
        self.assertEqual(client.receive().tree, {"tick": 0})

    def test_malformed_package_closes_only_that_connection(self):
        unknown_tag = PackBuffer.from_bytes(bytes.fromhex("0200" "c807" "0400")).pack_to_new()
        undefined_field = PackBuffer.from_bytes(
            bytes.fromhex("0200" "0600" "0400" "0200" "0100" "0400")).pack_to_new()
        cases = [
            ("truncated run", struct.pack(">H", 6) + bytes.fromhex("ff01") + bytes(4)),
            ("unknown protocol tag", struct.pack(">H", len(unknown_tag)) + unknown_tag.data()),
            ("undefined field", struct.pack(">H", len(undefined_field)) + undefined_field.data()),
            ("frame above the limit", struct.pack(">H", 4000) + bytes(4000)),
        ]
        for name, frame in cases:
            with self.subTest(name):
                good, bad = self.connect(), self.connect()
                with self.assertLogs("farmserver", "WARNING"):
                    bad.sock.sendall(frame)
                    self.assertTrue(bad.is_closed_by_server())
                self.assertEqual(good.call("heartbeat", {"tick": 0})[0].tree, {"tick": 0})

    def test_only_schema_trees_are_sent(self):
        schema = ProtocolSchema(SCHEMA_TEXT)
        slot = schema.get_protocol("slot").request
        check_tree(schema, slot, {"id": 1, "text": "1"})
        for tree in [{"id": "1"}, {"extra": 1}, {"id": True}, []]:
            with self.subTest(tree=tree), self.assertRaises(ValueError):
                check_tree(schema, slot, tree)
        slots = schema.get_protocol("slots").request
        with self.assertRaises(ValueError):
            check_tree(schema, slots, {"list": [{"id": 1, "bad": 2}]})


class LoginLockTest(ServingTest):
    """Wrong passwords in a row lock the account's logins for a while, on a clock the test moves."""

    now = [1000.0]
    clock = staticmethod(lambda: LoginLockTest.now[0])

    def test_wrong_passwords_in_a_row_lock_the_logins_for_a_growing_while(self):
        client = self.connect()
        wrong = {"account": ACCOUNT, "password": "wrong123"}
        for _ in range(5):
            self.assertEqual(client.call("login", wrong)[0].tree, {"code": 2})
        with self.assertLogs("farmserver", "INFO") as logged:
            reply, _ = client.call("login", {"account": ACCOUNT, "password": PASSWORD})
        self.assertEqual(reply.tree, {"code": 2}, "the right password is refused while the lock lasts")
        self.assertTrue(any("locked" in line for line in logged.output), logged.output)
        LoginLockTest.now[0] += 2.5
        self.assertEqual(client.call("login", wrong)[0].tree, {"code": 2})
        LoginLockTest.now[0] += 2.5
        self.assertEqual(client.call("login", {"account": ACCOUNT, "password": PASSWORD})[0].tree, {"code": 2},
                         "the sixth failure doubled the lock to 4 s")
        LoginLockTest.now[0] += 2.0
        self.login(client)
        self.assertEqual(self.server.farm.find(ACCOUNT).login_failures, 0, "a login starts the count again")


class IdleTimeoutTest(ServingTest):
    idle_timeout = 0.5

    def assert_closed_for_idling(self, client):
        # The handler logs its end before the server closes the socket.
        with self.assertLogs("farmserver", "INFO") as logs:
            self.assertTrue(client.is_closed_by_server())
        self.assertTrue(any("timed out after 0.5 seconds" in line for line in logs.output), logs.output)
        self.assertTrue(any("disconnected" in line for line in logs.output), logs.output)

    def test_client_without_a_whole_frame_is_closed(self):
        for name, sent in [("nothing", b""), ("half a length", b"\x00"),
                           ("part of a body", struct.pack(">H", 10) + bytes(3))]:
            with self.subTest(name):
                client = self.connect()
                client.sock.sendall(sent)
                self.assert_closed_for_idling(client)

    def test_frame_trickling_in_is_closed_when_its_time_is_up(self):
        client = self.connect()
        client.sock.sendall(struct.pack(">H", 100))
        # Each byte comes well within the timeout, the frame never would: once the server has
        # closed, sending fails.
        with self.assertRaises((BrokenPipeError, ConnectionResetError)):
            for _ in range(50):
                time.sleep(0.1)
                client.sock.sendall(b"\x00")

    def test_frames_in_time_keep_the_connection(self):
        client = self.connect()
        for tick in range(10):
            time.sleep(0.1)
            self.assertEqual(client.call("heartbeat", {"tick": tick})[0].tree, {"tick": tick})


class CommandLineTest(unittest.TestCase):
    def test_port_zero_prints_the_chosen_port(self):
        process = subprocess.Popen(
            [sys.executable, "-m", "tools.farmserver", "--port", "0", "--photo-port", "0",
             "--demo-account", ACCOUNT, "--demo-password", PASSWORD],
            cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            line = process.stdout.readline()
            self.assertRegex(line, r"^farmserver listening on 127\.0\.0\.1:\d+$")
            self.assertRegex(process.stdout.readline(), r"^farmserver photo store on http://127\.0\.0\.1:\d+/$")
            client = Client(int(line.rsplit(":", 1)[1]))
            try:
                self.assertEqual(client.call("heartbeat", {"tick": 0})[0].tree, {"tick": 0})
                reply, _ = client.call("login", {"account": ACCOUNT, "password": PASSWORD},
                                       pushes=7)
                self.assertEqual(reply.tree, {"code": 0})
            finally:
                client.close()
        finally:
            process.terminate()
            process.wait(timeout=5)
            process.stdout.close()

    def test_an_unusable_schema_stops_the_start_with_one_line(self):
        cases = {
            "empty": "",
            "no header type": "ping 1 {\n    request {\n        n 0 : integer\n    }\n}\n",
            "a header field of an undefined type": ".package {\n    type 0 : integer\n    session 1 : nothing\n}\n",
        }
        with tempfile.TemporaryDirectory() as folder:
            for name, text in cases.items():
                path = os.path.join(folder, "farm.schema")
                with open(path, "w") as stream:
                    stream.write(text)
                errors, output = io.StringIO(), io.StringIO()
                with self.subTest(name), contextlib.redirect_stderr(errors), contextlib.redirect_stdout(output):
                    self.assertEqual(main(["--schema", path, "--demo-account", ""]), 2)
                self.assertEqual(output.getvalue(), "", "nothing says it listens")
                lines = errors.getvalue().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith("farmserver: cannot use the schema " + path + ": "), lines)
            errors = io.StringIO()
            with contextlib.redirect_stderr(errors):
                self.assertEqual(main(["--schema", os.path.join(folder, "missing"), "--demo-account", ""]), 2)
            self.assertIn("No such file or directory", errors.getvalue())

    def test_idle_timeout_must_be_a_positive_number(self):
        for value in ["0", "-1", "nan", "inf", "soon"]:
            errors = io.StringIO()
            with self.subTest(value=value), self.assertRaises(SystemExit) as exit, \
                    contextlib.redirect_stderr(errors):
                main(["--idle-timeout", value])
            self.assertEqual(exit.exception.code, 2)
            self.assertIn("--idle-timeout", errors.getvalue())


if __name__ == "__main__":
    unittest.main()
