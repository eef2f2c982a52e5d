"""The game server: a TCP listener on loopback whose frames are a 2-byte
big-endian body length followed by one zero-packed package."""

import argparse
import json
import logging
import math
import os
import socket
import socketserver
import struct
import sys
import threading
import time

from . import tree as tree_values
from .buffer import PackBuffer, WireError
from .farm import (DEFAULT_GROWTH_RATE, Farm, KIND_NAMES, KINDS, SLOTS, MIN_CREDENTIAL, PLANT_LOCKED, PLANT_TOO_DEAR,
                   PLANTED, RECORD_OTHERS_PHOTO, RECORD_OWN_PHOTO, RECORD_TEXT, SEED_PRICES, add_photo_records, growth_rate, stage_of, state_values)
from .host import HEADER_TYPE, PackageHost, KIND_REQUEST
from .photostore import PhotoServer
from .schema import BOOLEAN, INTEGER, STRING, ProtocolSchema

log = logging.getLogger("farmserver")

# The photo store's port that the game's configuration names.
PHOTO_STORE_PORT = 8642
DEFAULT_SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                              os.pardir, "Scripts", "Network", "Protocol", "farm.schema")
# The client writes frames from a 2050-byte buffer and receives into 2048
# bytes, length included.
MAX_INCOMING_BODY = 2048
MAX_OUTGOING_BODY = 2046
# Seconds a connection may go without completing a frame before it is
# closed; the client sends a heartbeat every 5 seconds.
DEFAULT_IDLE_TIMEOUT = 60.0
CREDENTIAL_KEYS = ("password",)

# Result codes of the replies.
OK = 0
LOGIN_UNKNOWN_ACCOUNT = 1
LOGIN_WRONG_PASSWORD = 2
REGISTER_EXISTS = 1
REGISTER_INVALID = 2
NOT_LOGGED_IN = 1
COMMAND_REFUSED = 2
# A planting of a kind the account has not unlocked, or one whose seed the balance does not cover.
PLANT_KIND_LOCKED = 3
PLANT_BALANCE_LOW = 4
# The answers to a request for a share: given, or not possible (the game's two texts for them).
SHARE_GIVEN = 1
SHARE_REFUSED = 3
PROFILE_MISMATCH = 2
PROFILE_INVALID = 3
# The farm's news, which the game's ticker scrolls: the welcome at a login, and every player's harvests
# to every logged-in player.
NEWS_WELCOME = "Welcome to the farm, %s! The ticker brings the farm's news."
NEWS_HARVEST = "%s harvested %d of %s."
# What the verification's last step says: a new account, a password set anew, a refusal.
SMS_REGISTERED = "Registered: log in as %s with the new password."
SMS_PASSWORD_SET = "New password set: log in as %s with it."
SMS_REFUSED = "The number could not be verified. Please try again."
# The notices of the daily gift.
ALERT_GIFT = "Your daily gift: %d coins."
ALERT_GIFT_TAKEN = "Today's gift is taken. Come back tomorrow."
# Every text a player stores is kept to this many UTF-8 bytes, so that the
# largest reply (a ranking page of 20 names, the user information) stays
# within the client's 2046-byte frame.
MAX_TEXT_BYTES = 48


class ProtocolError(Exception):
    """A peer that breaks the protocol; its connection is closed."""


def check_tree(schema, stype, value, path=""):
    """Raise ValueError unless value holds only fields of stype with values
    of their declared kinds, so the server sends only what the schema says."""
    if not isinstance(value, dict):
        raise ValueError("%s: %s must be a table" % (path or stype.name, stype.name))
    for key, child in value.items():
        field = stype.by_name.get(key)
        where = "%s.%s" % (path or stype.name, key)
        if field is None:
            raise ValueError("%s is not a field of %s" % (where, stype.name))
        elements = [e for _, e in tree_values.children(child)] if field.array else [child]
        if field.array and not isinstance(child, (dict, list)):
            raise ValueError("%s must be an array" % where)
        for element in elements:
            kind = tree_values.kind_of(element)
            if field.type.builtin == INTEGER:
                ok = kind in (tree_values.KIND_INT32, tree_values.KIND_INT64)
            elif field.type.builtin == STRING:
                ok = kind == tree_values.KIND_STRING
            elif field.type.builtin == BOOLEAN:
                ok = kind == tree_values.KIND_BOOLEAN
            else:
                check_tree(schema, field.type, element, where)
                ok = True
            if not ok:
                raise ValueError("%s: %r is not of type %s" % (where, element, field.type_name))


def parse_payload(payload):
    """The arguments framed in a command payload: a JSON array of texts."""
    try:
        values = json.loads(payload)
    except (ValueError, RecursionError):
        return None
    if not isinstance(values, list) or not all(isinstance(v, str) for v in values):
        return None
    return values


def idle_timeout_seconds(value):
    """value as an idle timeout: a finite number of seconds above zero."""
    seconds = float(value)
    if not 0 < seconds < math.inf:
        raise ValueError("an idle timeout must be a finite number of seconds above zero, not %r"
                         % (value,))
    return seconds


def _fits(text):
    return isinstance(text, str) and len(text.encode("utf-8", "replace")) <= MAX_TEXT_BYTES


def _account_name_valid(text):
    """An account name a person can type back: no control characters, no spaces at either end."""
    return text == text.strip() and not any(ord(c) < 32 or 127 <= ord(c) < 160 for c in text)


# Wrong passwords for one account: after this many in a row, each further try waits out a lock that
# doubles with every failure (from 2 seconds up to 5 minutes); the right password is refused while it lasts.
LOGIN_FAILURES_BEFORE_LOCK = 5
LOGIN_LOCK_LONGEST = 300.0


def _decimal(text, default=0):
    try:
        return int(text)
    except (TypeError, ValueError):
        return default


class Session:
    """One client connection: its package host and the logged-in account.
    After a login a watcher thread pushes a slot whenever its amount passes
    one of its kind's stage thresholds; the session's lock keeps those pushes
    apart from the replies (and from the package host they share)."""

    def __init__(self, farm, schema, send):
        self.farm = farm
        self.schema = schema
        # Both roles use the one schema text: the client's requests and the
        # server's own packages live in it with distinct tags.
        self.host = PackageHost.create(schema)
        self.host.attach(schema)
        self.send = send
        self.player = None
        # Echoed in the user information the client stores in its keychain;
        # held for this connection only, never logged.
        self._password = None
        # Answers (confirm) and notes (message) per record number, for this connection only.
        self._answers = {}
        self._notes = {}
        self._lock = threading.RLock()
        # The growth stage the client was last sent for each slot.
        self._stages = [0] * SLOTS
        self._watcher = None
        self._closed = False
        # The news the request in hand makes, for every logged-in connection.
        self._news = None

    # -- packages ------------------------------------------------------------

    def handle_frame(self, body):
        with self._lock:
            news = self._handle_frame(body)
        # The news goes to every logged-in connection, this one's included, each under its own lock
        # only (never while this one's is held, so that two connections' news cannot wait on each
        # other).
        if news:
            with self.farm.lock:
                listeners = list(self.farm.listeners)
            for listener in listeners:
                listener.tell(news)

    def tell(self, news):
        """Send the farm's news to this connection; a connection that went is left alone."""
        try:
            self.push("broadcast", {"payload": news})
        except OSError as error:
            log.info("news not sent: %s", error)

    def _handle_frame(self, body):
        package = self.host.dispatch(PackBuffer.from_bytes(body))
        if package.kind != KIND_REQUEST:
            log.info("ignoring a package of kind %d (session %d)", package.kind, package.session)
            return
        if package.protocol is None:
            raise ProtocolError("request of an unknown protocol")
        name = package.protocol.name
        log.debug("request %s session %d\n%s", name, package.session,
                  tree_values.dump_tree(package.tree, masked=CREDENTIAL_KEYS))
        handler = getattr(self, "on_" + name, None)
        args = package.tree if isinstance(package.tree, dict) else {}
        self._news = None
        reply, pushes = handler(args) if handler else (None, ())
        if package.session != 0:
            response = package.protocol.response
            if response is not None:
                check_tree(self.schema, response, reply)
            self._send_frame(self.host.response(package.session, reply))
        for push_name, push_tree in pushes:
            self.push(push_name, push_tree)
        return self._news

    def push(self, name, content=None):
        """Send a package of the server's own; only names of the schema."""
        with self._lock:
            self._push(name, content)

    def _push(self, name, content):
        protocol = self.schema.get_protocol(name)
        if protocol is None:
            raise ValueError("%s is not in the schema" % name)
        if content is not None:
            check_tree(self.schema, protocol.request, content)
        packed = self.host.request_packed(name, content, 0)
        if packed is None:
            raise ValueError("%s does not encode" % name)
        self._send_frame(packed)

    def _send_frame(self, packed):
        body = packed.data()
        if len(body) > MAX_OUTGOING_BODY:
            raise ValueError("a package of %d bytes exceeds the client's frame" % len(body))
        self.send(struct.pack(">H", len(body)) + body)

    # -- the farm's views ------------------------------------------------------

    def _user_info(self, player):
        return {"id": player.id, "account": player.account, "password": self._password or "",
                "name": player.name, "phone": player.phone, "value": player.balance_text,
                "stat1": 0, "stat2": 0, "level": player.level, "line5": player.line5,
                "line6": player.line6, "extra": player.extra, "avatar": player.avatar}

    def _slot_list(self, player):
        with self.farm.lock:
            now = self.farm.clock()
            return [self.farm.slot_view(player, i + 1, now) for i in range(SLOTS)]

    # -- growth ----------------------------------------------------------------

    def close(self):
        """The connection ended: the watcher stops, and the farm's news no longer comes here."""
        with self.farm.lock:
            self.farm.listeners.discard(self)
            self._closed = True
            self.farm.changed.notify_all()

    def _remember_stages(self, player):
        with self.farm.lock:
            now = self.farm.clock()
            self._stages = [stage_of(s.kind, self.farm.amount(s, now)) if s.count > 0 else 0
                            for s in player.slots]

    def _start_watcher(self):
        if self._watcher is None:
            self._watcher = threading.Thread(target=self._watch, name="growth", daemon=True)
            self._watcher.start()

    def _watch(self):
        farm = self.farm
        try:
            while True:
                with self._lock:
                    with farm.lock:
                        if self._closed:
                            return
                        player, now, generation = self.player, farm.clock(), farm.generation
                        grown, due = [], []
                        for number, slot in enumerate(player.slots, 1):
                            stage = stage_of(slot.kind, farm.amount(slot, now)) if slot.count > 0 else 0
                            if stage != self._stages[number - 1]:
                                self._stages[number - 1] = stage
                                if stage > 0:
                                    grown.append(farm.slot_view(player, number, now))
                            at = farm.next_stage_at(slot, now)
                            if at is not None:
                                due.append(at)
                    for tree in grown:
                        self._push("slot", tree)
                with farm.lock:
                    # A little past the threshold's moment, so that the amount has reached it.
                    timeout = None if not due else max(0.0, min(due) - farm.clock()) + 0.002
                    farm.changed.wait_for(lambda: self._closed or farm.generation != generation, timeout)
        except (OSError, ValueError) as error:
            log.info("growth pushes stopped: %s", error)

    @staticmethod
    def _balance(player):
        # The single-field update of the balance, which the hub shows.
        return ("profile_update", {"action": "value", "payload": player.balance_text})

    @staticmethod
    def _counters(player):
        # The level icons: icon n counts 1 once the farm has reached level n, 0 before.
        return {"icon%d" % n: int(player.farm_level >= n) for n in range(1, 5)}

    @staticmethod
    def _mode(player):
        # The mode is the number of unlocked kinds; the list gives each kind's holding as a value text.
        return {"number": "1", "amount": "0", "mode": player.unlocked,
                "list": [{"number": kind, "value": "%d.0" % amount}
                         for kind, amount in sorted(player.holdings.items())]}

    @staticmethod
    def _limits():
        # Per kind: the kind, then what one slot holds and the seed's price, then four unused zeros.
        return {"list": [{"v1": kind, "v2": 1, "v3": SEED_PRICES[kind - 1], "v4": 0, "v5": 0, "v6": 0, "v7": 0}
                         for kind in range(1, KINDS + 1)]}

    # -- requests ------------------------------------------------------------
    # Each handler returns the reply tree (None for protocols without a
    # response) and the packages to push after the reply.

    def on_heartbeat(self, args):
        # A reply with a field decodes to a table on every client, so the
        # client's counter of unanswered heartbeats goes down.
        tick = args.get("tick", 0)
        return {"tick": tick if tree_values.kind_of(tick) == tree_values.KIND_INT32 else 0}, ()

    def on_login(self, args):
        account, password = args.get("account"), args.get("password")
        player = self.farm.find(account) if isinstance(account, str) else None
        if player is None:
            return {"code": LOGIN_UNKNOWN_ACCOUNT}, ()
        now = self.farm.clock()
        if now < player.login_locked_until:
            log.info("login of %s refused: locked for %.0f s more after %d wrong passwords",
                     account, player.login_locked_until - now, player.login_failures)
            return {"code": LOGIN_WRONG_PASSWORD}, ()
        if not isinstance(password, str) or not player.check_password(password):
            player.login_failures += 1
            if player.login_failures >= LOGIN_FAILURES_BEFORE_LOCK:
                lock = min(LOGIN_LOCK_LONGEST, 2.0 ** (player.login_failures - LOGIN_FAILURES_BEFORE_LOCK + 1))
                player.login_locked_until = now + lock
                log.info("login of %s refused: %d wrong passwords in a row, locked for %.0f s",
                         account, player.login_failures, lock)
            else:
                log.info("login of %s refused", account)
            return {"code": LOGIN_WRONG_PASSWORD}, ()
        player.login_failures = 0
        self.player, self._password = player, password
        self._remember_stages(player)
        self._start_watcher()
        with self.farm.lock:
            self.farm.listeners.add(self)
        log.info("%s logged in", account)
        return {"code": OK}, [("user_info", self._user_info(player)),
                              ("counters", self._counters(player)),
                              ("slots", {"list": self._slot_list(player)}),
                              ("mode", self._mode(player)),
                              ("limits", self._limits()),
                              ("state", state_values(player.harvests)),
                              ("broadcast", {"payload": NEWS_WELCOME % player.name})]

    def _register(self, args):
        account, password = args.get("account"), args.get("password")
        if not (_fits(account) and _fits(password)
                and len(account) >= MIN_CREDENTIAL and len(password) >= MIN_CREDENTIAL
                and _account_name_valid(account)):
            return None, REGISTER_INVALID
        name, phone = args.get("name"), args.get("phone", "")
        if not (name is None or _fits(name)) or not _fits(phone):
            return None, REGISTER_INVALID
        player = self.farm.register(account, password, name, phone)
        return player, OK if player else REGISTER_EXISTS

    def on_register(self, args):
        return {"code": self._register(args)[1]}, ()

    def on_sms_code(self, args):
        # Verification codes are the platform's business; the server only
        # answers whether the number may be verified (echoed back): a number
        # that registers anew, or one that names an account or an account's
        # phone, whose password the verification then sets anew.
        account = args.get("account")
        return {"code": account if _fits(account) and account else ""}, ()

    def on_sms_register(self, args):
        # A verified number that names an account (or an account's phone) sets
        # that account's password anew; any other registers a new account.
        account, password = args.get("account"), args.get("password")
        existing = self.farm.find_by_number(account) if isinstance(account, str) else None
        if existing is None:
            player, _ = self._register(args)
            return {"code": SMS_REGISTERED % account if player else SMS_REFUSED}, ()
        if not (_fits(password) and len(password) >= MIN_CREDENTIAL):
            return {"code": SMS_REFUSED}, ()
        with self.farm.lock:
            existing.set_password(password)
        log.info("the password of %s was set anew by a verified number", existing.account)
        return {"code": SMS_PASSWORD_SET % existing.account}, ()

    def on_profile(self, args):
        player = self.player
        if player is None:
            return {"code": NOT_LOGGED_IN}, ()
        password = args.get("password")
        if args.get("account") != player.account or not isinstance(password, str) \
                or not player.check_password(password):
            return {"code": PROFILE_MISMATCH}, ()
        keys = [key for key in ("name", "phone", "line5", "line6", "line7") if key in args]
        if not all(_fits(args[key]) for key in keys):
            return {"code": PROFILE_INVALID}, ()
        with self.farm.lock:
            for key in keys:
                setattr(player, key, args[key])
        return {"code": OK}, [("user_info", self._user_info(player))]

    def on_farm(self, args):
        player = self.player
        if player is None:
            return {"flag": 0, "value": "0.0", "name": "", "avatar": 0}, ()
        shown = self.farm.by_id(args.get("id")) or player
        # The flag says that the farm cannot be asked for a share now: the player's own, or one asked today.
        blocked = not self.farm.may_ask(player, shown.id, time.strftime("%Y-%m-%d"))
        return {"flag": int(blocked), "value": shown.balance_text,
                "name": shown.name, "avatar": shown.avatar,
                "list": self._slot_list(shown)}, ()

    def on_detail(self, args):
        player = self.player
        if player is None:
            return {}, ()
        return {"list": [{"kind": kind, "text": str(amount)}
                         for kind, amount in sorted(player.holdings.items())]}, ()

    def on_ranking(self, args):
        # Other players' names and scores are for a logged-in connection only.
        if self.player is None:
            return {"total": 0}, ()
        players = self.farm.ranking()
        page = max(1, _decimal(args.get("page"), 1))
        rows = [{"id": p.id, "name": p.name, "rank": rank, "score": p.score}
                for rank, p in enumerate(players, 1)][(page - 1) * 20:page * 20]
        return {"total": len(players), "list": rows}, ()

    def on_records(self, args):
        # The player's records, the newest first, twenty to a page.
        player = self.player
        if player is None:
            return {"total": 0}, ()
        page = max(1, _decimal(args.get("page"), 1))
        with self.farm.lock:
            records = player.records[::-1][(page - 1) * 20:page * 20]
            return {"total": len(player.records),
                    "list": [{"id": r.id, "name": r.sender(player), "text": r.text, "state": r.state}
                             for r in records]}, ()

    def on_stats(self, args):
        # One row, the player's: the holding of each kind, then the harvests of each kind (kinds
        # without any left out).
        player = self.player
        if player is None:
            return {"total": 0}, ()
        with self.farm.lock:
            def tab(values):
                return [{"number": kind, "value": "%d.0" % value}
                        for kind, value in sorted(values.items()) if value > 0]
            return {"total": 1, "list": [{"name": player.name, "tab_a": tab(player.holdings),
                                          "tab_b": tab(player.harvested)}]}, ()

    def on_search(self, args):
        # An account's name, phone and extra line are for a logged-in connection only.
        account = args.get("account")
        found = self.farm.find(account) if isinstance(account, str) and self.player is not None else None
        if found is None:
            return {"account": ""}, ()
        return {"account": found.account, "name": found.name, "phone": found.phone,
                "extra": found.extra, "remark": ""}, ()

    def on_transfer(self, args):
        # Refused transfers change nothing; a moved amount sends the sender
        # its new balance (the receiver sees it with its next user information).
        player = self.player
        if player is None:
            return None, ()
        receiver = self.farm.transfer(player, args.get("account"), args.get("value"))
        if receiver is None:
            log.info("transfer of %s refused", player.account)
            return None, ()
        return None, [self._balance(player)]

    def on_give(self, args):
        # The store's amount dialog gives a kind's holding away: the balance, the counters and the
        # holdings follow (the game asks for the store's rows again itself).
        player = self.player
        if player is None:
            return {"code": NOT_LOGGED_IN}, ()
        if not self.farm.give(player, args.get("number"), args.get("amount")):
            log.info("gift of %s refused", player.account)
            return {"code": COMMAND_REFUSED}, ()
        return {"code": OK}, [self._balance(player), ("counters", self._counters(player)),
                              ("mode", self._mode(player))]

    def on_claim(self, args):
        # The daily gift: its coins once a local day, and a notice either way.
        player = self.player
        if player is None:
            return None, ()
        coins = self.farm.claim(player, time.strftime("%Y-%m-%d"))
        if coins == 0:
            return None, [("alert", {"action": ALERT_GIFT_TAKEN})]
        log.info("%s claimed the daily gift", player.account)
        return None, [self._balance(player), ("alert", {"action": ALERT_GIFT % coins})]

    # The picture count a record's reply gives, which picks the record screen's layout: none for a text,
    # the one picture the player may replace, or another account's picture.
    PICTURES_SHOWN = {RECORD_TEXT: 0, RECORD_OWN_PHOTO: 1, RECORD_OTHERS_PHOTO: 2}

    def on_record(self, args):
        record = args.get("record", 0)
        # A record of the player's shows as it is held (its text, and its photo's owner for a record
        # with a photo); any other number as an empty text record.
        shown = {"name": "", "photo": "", "pictures": 0, "kind": RECORD_TEXT, "text": ""}
        if self.player is not None:
            with self.farm.lock:
                for held in self.player.records:
                    if held.id == record:
                        held.state = 1
                        shown = {"name": held.sender(self.player), "photo": held.photo,
                                 "pictures": self.PICTURES_SHOWN[held.shown_as], "kind": held.shown_as, "text": held.text}
        # The record's last answer and the last note written on it, as this connection sent them.
        return {"id": record, "name": shown["name"], "photo": shown["photo"], "value": self._answers.get(record, "0"),
                "count": 0, "pictures": shown["pictures"], "kind": shown["kind"], "text": shown["text"],
                "caption": self._notes.get(record, "")}, ()

    def on_confirm(self, args):
        record = args.get("record")
        action = args.get("action")
        if isinstance(record, int) and isinstance(action, str) and _fits(action):
            self._answers[record] = action
        return None, ()

    def on_message(self, args):
        record = args.get("record")
        note = args.get("message")
        if isinstance(record, int) and isinstance(note, str) and _fits(note):
            self._notes[record] = note
        return None, ()

    def on_command(self, args):
        player = self.player
        if player is None:
            return {"code": NOT_LOGGED_IN}, ()
        action = args.get("action")
        values = parse_payload(args.get("payload", "[]"))
        if values is None:
            return {"code": COMMAND_REFUSED}, ()
        if action == "plant" and len(values) == 2:
            slot = _decimal(values[0])
            planted = self.farm.plant(player, slot, _decimal(values[1], 1))
            if planted != PLANTED:
                return {"code": {PLANT_LOCKED: PLANT_KIND_LOCKED,
                                 PLANT_TOO_DEAR: PLANT_BALANCE_LOW}.get(planted, COMMAND_REFUSED)}, ()
            return {"code": OK}, [("slot", self._slot_push(player, slot)), self._balance(player)]
        if action == "harvest" and len(values) == 1:
            slot = _decimal(values[0])
            unlocked = player.unlocked
            kind = player.slots[slot - 1].kind if 1 <= slot <= SLOTS else 0
            amount = self.farm.harvest(player, slot)
            if not amount:
                return {"code": COMMAND_REFUSED}, ()
            self._news = NEWS_HARVEST % (player.name, amount, KIND_NAMES[kind - 1])
            self._stages[slot - 1] = 0
            log.info("%s harvested slot %d", player.account, slot)
            # The harvest is a new record: the game's record list asks for its page again. A kind it
            # unlocks comes with the new mode.
            pushes = [("slots", {"list": self._slot_list(player)}),
                      ("counters", self._counters(player)), self._balance(player),
                      ("status", {"action": "records", "payload": 0})]
            if player.unlocked != unlocked:
                pushes.append(("mode", self._mode(player)))
            return {"code": OK}, pushes
        if action == "profile" and len(values) == 2:
            return self._profile_field(player, *values)
        if action in ("water", "refill", "share", "daily") and len(values) == 1:
            return getattr(self, "_" + action)(player, values[0])
        # Every other action is accepted without effect.
        return {"code": OK}, ()

    # -- the field's modes, the second view's request and the festival -------------

    def _water(self, player, slot_text):
        # Tend: the slot grows at once; its new amount follows.
        slot = _decimal(slot_text)
        if not self.farm.tend(player, slot):
            return {"code": COMMAND_REFUSED}, ()
        return {"code": OK}, [("slot", self._slot_push(player, slot))]

    def _refill(self, player, slot_text):
        # Take: what the slot grew goes to the holding and the balance; the slot grows again from 1 (its
        # push follows when its stage changes).
        taken = self.farm.take(player, _decimal(slot_text))
        if not taken:
            return {"code": COMMAND_REFUSED}, ()
        log.info("%s took %d from slot %s", player.account, taken, slot_text)
        return {"code": OK}, [self._balance(player)]

    def _share(self, player, account_text):
        # Ask: a share from another farm, once a day per farm; the game says in words either way.
        coins = self.farm.share(player, _decimal(account_text), time.strftime("%Y-%m-%d"))
        if not coins:
            return {"code": SHARE_REFUSED}, ()
        return {"code": SHARE_GIVEN}, [self._balance(player)]

    def _daily(self, player, _):
        # Joining the festival: the place among those who joined, the share (the balance gains it at the
        # first joining), the holdings the farm brings and the days the festival still runs.
        place, share = self.farm.join_festival(player)
        with self.farm.lock:
            brought = [{"number": kind, "value": "%d.0" % amount}
                       for kind, amount in sorted(player.holdings.items()) if amount > 0]
        return {"code": OK}, [("action_result", {"number": place, "amount": len(self.farm.festival)}),
                              ("profile_update", {"action": "level", "payload": str(share)}),
                              self._balance(player), ("items", {"list": brought}),
                              ("status", {"action": "timer", "payload": self.farm.festival_ends})]

    def _slot_push(self, player, slot):
        # The slot (1-20) as its push carries it; the growth watcher counts its stage as sent.
        view = self.farm.slot_view(player, slot)
        self._stages[slot - 1] = stage_of(view["kind"], int(view["text"]))
        return view

    def _profile_field(self, player, field, value):
        with self.farm.lock:
            return self._set_profile_field(player, field, value)

    def _set_profile_field(self, player, field, value):
        if not _fits(value):
            return {"code": COMMAND_REFUSED}, ()
        if field == "name":
            player.name = value
        elif field == "avatar":
            player.avatar = _decimal(value)
        elif field == "password":
            if len(value) < MIN_CREDENTIAL:
                return {"code": COMMAND_REFUSED}, ()
            player.set_password(value)
            self._password = value
        else:
            return {"code": COMMAND_REFUSED}, ()
        return {"code": OK}, [("profile_update", {"action": field, "payload": value})]


class _Handler(socketserver.BaseRequestHandler):
    def handle(self):
        server = self.server
        peer = "%s:%d" % self.client_address[:2]
        lock = threading.Lock()

        def send(data):
            with lock:
                self.request.sendall(data)

        session = Session(server.farm, server.schema, send)
        log.info("%s connected", peer)
        try:
            while True:
                # The whole frame, not each piece of it, must arrive in time,
                # so a client trickling bytes is closed as well.
                deadline = time.monotonic() + server.idle_timeout
                head = self._read_exactly(2, deadline)
                if head is None:
                    break
                (length,) = struct.unpack(">H", head)
                if length > MAX_INCOMING_BODY:
                    raise ProtocolError("a frame of %d bytes" % length)
                body = self._read_exactly(length, deadline)
                if body is None:
                    raise ProtocolError("connection closed inside a frame")
                # Replies to a client that stops reading fail after the same time.
                self.request.settimeout(server.idle_timeout)
                session.handle_frame(body)
        except (ProtocolError, WireError) as error:
            log.warning("%s: malformed package, closing: %s", peer, error)
        except socket.timeout:
            log.info("%s: timed out after %g seconds, closing", peer, server.idle_timeout)
        except OSError as error:
            log.info("%s: %s", peer, error)
        finally:
            session.close()
            log.info("%s disconnected", peer)

    def _read_exactly(self, n, deadline):
        """n bytes, None when the peer closes first; socket.timeout when
        they have not arrived by the deadline (time.monotonic())."""
        data = bytearray()
        while len(data) < n:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise socket.timeout
            self.request.settimeout(remaining)
            chunk = self.request.recv(n - len(data))
            if not chunk:
                return None
            data += chunk
        return bytes(data)


class SchemaUnusable(ValueError):
    """A schema no connection could be served with."""


def schema_problem(schema):
    """Why no package of schema could be read or written, or None: it has no
    header type, or a type of it has a field of a type it never defines."""
    if schema.get_type(HEADER_TYPE) is None:
        return "it has no header type .%s" % HEADER_TYPE
    for name in sorted(schema.pending):
        schema.get_type(name)
    if schema.pending:
        return "type %s has a field of a type it does not define" % sorted(schema.pending)[0]
    return None


class FarmServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, port=0, schema=None, farm=None, host="127.0.0.1",
                 idle_timeout=DEFAULT_IDLE_TIMEOUT):
        self.schema = schema if schema is not None else ProtocolSchema.from_file(DEFAULT_SCHEMA)
        problem = schema_problem(self.schema)
        if problem is not None:
            raise SchemaUnusable(problem)
        self.farm = farm if farm is not None else Farm()
        self.idle_timeout = idle_timeout_seconds(idle_timeout)
        super().__init__((host, port), _Handler)

    @property
    def port(self):
        return self.server_address[1]


# --- A harvest history for the demo account (a fixture for the state charts' tests and demos).
from .farm import DAYS  # noqa: E402


def daily_counts(text):
    """The argument of --demo-harvests: seven comma-separated counts, none negative."""
    try:
        counts = [int(part) for part in text.split(",")] if text else []
    except ValueError:
        counts = None
    if counts is None or (text and len(counts) != DAYS) or any(count < 0 or count > 1000 for count in counts):
        raise argparse.ArgumentTypeError("expected %d comma-separated counts from 0 to 1000" % DAYS)
    return counts


def past_harvests(counts, now=None):
    """The moments of counts[i] harvests at noon (local time) of the day i + 1 days before today, so that
    the state package's daily values are the counts."""
    now = time.time() if now is None else now
    today = time.localtime(now)
    moments = []
    for back, count in enumerate(counts):
        noon = time.mktime((today.tm_year, today.tm_mon, today.tm_mday - back - 1, 12, 0, 0, 0, 0, -1))
        moments.extend([noon] * count)
    return moments
# --- end of the harvest history


def main(argv=None):
    parser = argparse.ArgumentParser(prog="farmserver", description=__doc__)
    parser.add_argument("--port", type=int, default=0,
                        help="TCP port on loopback; 0 picks a free one (printed)")
    parser.add_argument("--schema", default=DEFAULT_SCHEMA, help="protocol schema file")
    parser.add_argument("--demo-account", default=os.environ.get("FARMSERVER_DEMO_ACCOUNT",
                                                                 "farmer01"),
                        help="account created at start (empty for none)")
    parser.add_argument("--demo-password", default=os.environ.get("FARMSERVER_DEMO_PASSWORD",
                                                                  "farmer01"),
                        help="its password (also FARMSERVER_DEMO_PASSWORD)")
    parser.add_argument("--idle-timeout", type=idle_timeout_seconds, default=DEFAULT_IDLE_TIMEOUT,
                        metavar="SECONDS",
                        help="close a connection that completes no frame for this long")
    parser.add_argument("--growth-rate", type=growth_rate, default=DEFAULT_GROWTH_RATE,
                        metavar="AMOUNT",
                        help="amount a planted slot grows per second (default %g)" % DEFAULT_GROWTH_RATE)
    parser.add_argument("--photo-port", type=int, default=PHOTO_STORE_PORT,
                        help="HTTP port on loopback of the photo store (default %d, the one the game's "
                             "configuration names); 0 picks a free one (printed)" % PHOTO_STORE_PORT)
    parser.add_argument("--verbose", action="store_true", help="log every package")
    parser.add_argument("--demo-harvests", type=daily_counts,
                        default=os.environ.get("FARMSERVER_DEMO_HARVESTS", ""), metavar="COUNTS",
                        help="the demo account's harvests on each of the %d days before today, "
                             "yesterday first (also FARMSERVER_DEMO_HARVESTS)" % DAYS)
    options = parser.parse_args(argv)
    logging.basicConfig(level=logging.DEBUG if options.verbose else logging.INFO,
                        format="farmserver: %(message)s")
    farm = Farm(options.growth_rate)
    if options.demo_account:
        farm.register(options.demo_account, options.demo_password)
        farm.find(options.demo_account).harvests.extend(past_harvests(options.demo_harvests))
        add_photo_records(farm.find(options.demo_account))
    try:
        server = FarmServer(options.port, ProtocolSchema.from_file(options.schema), farm,
                            idle_timeout=options.idle_timeout)
    except (OSError, SchemaUnusable) as error:
        reason = error.strerror if isinstance(error, OSError) and error.strerror else str(error)
        print("farmserver: cannot use the schema %s: %s" % (options.schema, reason), file=sys.stderr, flush=True)
        return 2
    try:
        photos = PhotoServer(options.photo_port)
    except OSError as error:
        server.server_close()
        print("farmserver: cannot serve the photo store on port %d: %s" % (options.photo_port, error.strerror or error),
              file=sys.stderr, flush=True)
        return 2
    print("farmserver listening on 127.0.0.1:%d" % server.port, flush=True)
    print("farmserver photo store on http://127.0.0.1:%d/" % photos.port, flush=True)
    photos.start()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        photos.shutdown()
        photos.server_close()
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
