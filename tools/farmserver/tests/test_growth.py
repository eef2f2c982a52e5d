import os
import re
import subprocess
import sys
import threading
import time
import unittest

from tools.farmserver.farm import (DEFAULT_GROWTH_RATE, Farm, KINDS, PLANTED, STAGE_THRESHOLDS, growth_rate,
                                   stage_of, state_values)
from tools.farmserver.server import MAX_OUTGOING_BODY
from tools.farmserver.tests.test_server import ACCOUNT, ROOT, ServingTest

GAME_LITERALS = os.path.join(ROOT, "Scripts", "Game", "Farm", "FieldLiterals.h")


def game_stage_thresholds():
    """The game's table of stage thresholds, read from its literals."""
    with open(GAME_LITERALS, encoding="utf-8") as stream:
        text = stream.read()
    found = re.search(r"kStageThresholds\[kKindCount\]\[4\]\s*=\s*\{(.*?)\};", text, re.S)
    if found is None:
        raise AssertionError("no stage threshold table in %s" % GAME_LITERALS)
    rows = re.findall(r"\{([^{}]*)\}", found.group(1))
    return tuple(tuple(int(v) for v in row.split(",")) for row in rows)


class ManualClock:
    def __init__(self):
        self.now = 1000.0

    def __call__(self):
        return self.now


class StageTableTest(unittest.TestCase):
    def test_the_servers_stage_table_is_the_games(self):
        self.assertEqual(STAGE_THRESHOLDS, game_stage_thresholds())
        self.assertEqual(len(STAGE_THRESHOLDS), KINDS)

    def test_amount_grows_with_the_clock_and_stops_at_the_last_threshold(self):
        clock = ManualClock()
        farm = Farm(10.0, clock)
        player = farm.register("grower01", "grower01")
        self.assertEqual(farm.plant(player, 4, 2), PLANTED)
        slot = player.slots[3]
        # (seconds after planting, amount, stage, next threshold's moment after planting)
        for seconds, amount, stage, next_at in [(0, 1, 1, 14.9), (14.8, 149, 1, 14.9), (14.9, 150, 2, 39.9),
                                                (39.9, 400, 3, 79.9), (79.9, 800, 4, None),
                                                (5000, 800, 4, None)]:
            with self.subTest(seconds=seconds):
                clock.now = 1000.0 + seconds
                self.assertEqual(farm.amount(slot), amount)
                self.assertEqual(stage_of(2, farm.amount(slot)), stage)
                due = farm.next_stage_at(slot)
                if next_at is None:
                    self.assertIsNone(due)
                else:
                    self.assertAlmostEqual(due - 1000.0, next_at)
        self.assertEqual(farm.slot_view(player, 4), {"id": 4, "kind": 2, "count": 1, "text": "800"})
        # Nothing grows at a rate of zero.
        still = Farm(0, clock)
        other = still.register("grower02", "grower02")
        still.plant(other, 1, 1)
        clock.now += 1e6
        self.assertEqual((still.amount(other.slots[0]), still.next_stage_at(other.slots[0])), (1, None))

    def test_growth_rates_are_finite_and_not_negative(self):
        self.assertEqual(growth_rate("2.5"), 2.5)
        self.assertGreater(DEFAULT_GROWTH_RATE, 0)
        for bad in ["-1", "inf", "nan", "fast"]:
            with self.subTest(bad=bad), self.assertRaises(ValueError):
                growth_rate(bad)
        result = subprocess.run([sys.executable, "-m", "tools.farmserver", "--growth-rate", "-3"], cwd=ROOT,
                                capture_output=True, text=True, timeout=30)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("--growth-rate", result.stderr)

    def test_a_harvest_adds_the_amount_the_field_last_showed(self):
        clock = ManualClock()
        farm = Farm(100.0, clock)
        player = farm.register("grower01", "grower01")
        farm.plant(player, 1, 1)
        clock.now += 2.5
        # The slot's package at 251 (a stage push), then more growth that no package showed.
        self.assertEqual(farm.slot_view(player, 1)["text"], "251")
        clock.now += 1.0
        self.assertEqual(farm.amount(player.slots[0]), 351)
        self.assertEqual(farm.harvest(player, 1), 251)
        # The seed cost 5 of the starting 100.
        self.assertEqual((player.holdings[1], player.balance, player.slots[0].count), (251, 346, 0))
        self.assertEqual(farm.harvest(player, 1), 0)
        self.assertEqual(state_values(player.harvests)["monthly"].split(",")[0], "1")


class GrowthPushTest(ServingTest):
    """A planted slot is pushed as it passes each stage threshold of its kind, on the clock the test moves."""

    growth_rate = 10.0

    def setUp(self):
        self.manual = ManualClock()
        self.clock = self.manual
        super().setUp()

    def advance(self, seconds):
        self.manual.now += seconds
        self.server.farm.wake()

    def test_pushes_at_each_stage_then_none_after_the_last(self):
        client = self.connect()
        self.login(client)
        reply, (planted, _) = client.call("command", {"action": "plant", "payload": '["2","1"]'}, pushes=2)
        self.assertEqual(planted.tree, {"id": 2, "kind": 1, "count": 1, "text": "1"})
        # Kind 1 passes 100 at 9.9 s, 300 at 29.9 s and 600 at 59.9 s; nothing after, and never ripe.
        for seconds, pushed in [(5.0, None), (4.8, None), (0.1, "100"), (25.0, "350"), (50.0, "600"),
                                (100.0, None)]:
            with self.subTest(seconds=seconds):
                self.advance(seconds)
                if pushed is None:
                    # Time for a push that should not come; the heartbeat's reply is the next package.
                    time.sleep(0.1)
                    client.send("heartbeat", {"tick": 1})
                    self.assertEqual(client.receive().name, "heartbeat")
                else:
                    package = client.receive()
                    self.assertEqual((package.name, package.tree),
                                     ("slot", {"id": 2, "kind": 1, "count": 1, "text": pushed}))

    def test_a_harvest_through_the_protocol_and_what_a_second_login_sees(self):
        client = self.connect()
        self.login(client)
        client.call("command", {"action": "plant", "payload": '["7","3"]'}, pushes=2)
        self.manual.now += 12.3  # 124: still the first stage, nothing pushed: the field shows 1
        reply, (slots, counters, balance, _, _, _) = client.call("command", {"action": "harvest", "payload": '["7"]'},
                                                                 pushes=6)
        self.assertEqual(reply.tree, {"code": 0})
        self.assertEqual(slots.tree["list"][6], {"id": 7, "kind": 0, "count": 0, "text": "0"})
        self.assertEqual(counters.name, "counters")
        # 100, less the seed's 20, and the harvest of the 1 the field showed.
        self.assertEqual((balance.name, balance.tree), ("profile_update", {"action": "value", "payload": "81.0"}))
        self.assertEqual(client.call("command", {"action": "harvest", "payload": '["7"]'})[0].tree, {"code": 2})
        self.advance(1000.0)
        other = self.connect()
        user, _, slot_list, mode, _, state, _ = self.login(other)
        self.assertEqual(user.tree["value"], "81.0")
        self.assertEqual(slot_list.tree["list"][6]["count"], 0)
        self.assertIn({"number": 3, "value": "1.0"}, mode.tree["list"])
        self.assertEqual(state.tree["monthly"].split(",")[0], "1")
        detail, _ = other.call("detail", {})
        self.assertIn({"kind": 3, "text": "1"}, detail.tree["list"])

    def test_a_slot_push_fits_the_clients_frame(self):
        client = self.connect()
        self.login(client)
        player = self.server.farm.find(ACCOUNT)
        player.unlocked, player.balance = KINDS, 1000
        client.call("command", {"action": "plant", "payload": '["20","7"]'}, pushes=2)
        self.advance(1000.0)
        # The last stage's push: the amount stops at its threshold.
        package = client.receive()
        self.assertEqual((package.name, package.tree["text"]), ("slot", "3000"))
        self.assertLessEqual(len(client.host.request_packed("slot", package.tree, 0).data()), MAX_OUTGOING_BODY)

    def test_the_watcher_stops_with_its_connection(self):
        earlier = {t for t in threading.enumerate() if t.name == "growth"}
        client = self.connect()
        self.login(client)
        client.call("command", {"action": "plant", "payload": '["1","1"]'}, pushes=2)
        watchers = lambda: [t for t in threading.enumerate() if t.name == "growth" and t not in earlier]
        self.assertEqual(len(watchers()), 1)
        client.close()
        self.clients.remove(client)
        for thread in watchers():
            thread.join(5)
        self.assertEqual(watchers(), [])


if __name__ == "__main__":
    unittest.main()
