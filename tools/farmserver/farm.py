"""The in-memory farm: accounts with a twenty-slot field, a holding of each
of the seven kinds and a balance.  Game rules are deliberately minimal:
planting fills an empty slot, harvesting empties a planted one and adds one
of its kind to the holdings and one coin to the balance; nothing grows over
time, and records, statistics and gifts are stubs.  A transfer moves coins
between two accounts when the sender's balance covers it."""

import hashlib
import hmac
import os
import threading
import time

SLOTS = 20
KINDS = 7
PASSWORD_ROUNDS = 50000
MIN_CREDENTIAL = 6
# A new account has the first three kinds unlocked.
UNLOCKED_AT_START = 3
# What a seed of each kind costs, kind 1 first.
SEED_PRICES = (5, 10, 20, 40, 80, 160, 320)


def _hash_password(password, salt):
    return hashlib.pbkdf2_hmac("sha256", password.encode("utf-8"), salt, PASSWORD_ROUNDS)


class Slot:
    __slots__ = ("kind", "count", "text")

    def __init__(self):
        self.kind = 0
        self.count = 0
        self.text = "0"


class Account:
    """A player.  The password is kept only as a salted hash."""

    def __init__(self, account_id, account, password, name, phone=""):
        self.id = account_id
        self.account = account
        self.name = name
        self.phone = phone
        self.line5 = ""
        self.line6 = ""
        self.line7 = ""
        self.extra = ""
        self.avatar = 0
        self.level = 1
        self.unlocked = UNLOCKED_AT_START
        self.balance = 100
        self.score = 0
        self.slots = [Slot() for _ in range(SLOTS)]
        self.holdings = {kind: 0 for kind in range(1, KINDS + 1)}
        # The moments (seconds since 1970) of the harvests, for the state charts.
        self.harvests = []
        self.set_password(password)

    def set_password(self, password):
        self._salt = os.urandom(16)
        self._hash = _hash_password(password, self._salt)

    def check_password(self, password):
        return hmac.compare_digest(self._hash, _hash_password(password, self._salt))

    @property
    def balance_text(self):
        return "%d.0" % self.balance


class Farm:
    """All accounts; every operation takes the one lock, since each
    connection runs on its own thread."""

    def __init__(self):
        self.lock = threading.RLock()
        self._by_account = {}
        self._by_id = {}
        self._next_id = 1

    def register(self, account, password, name=None, phone=""):
        """The new Account, or None when the account exists."""
        with self.lock:
            if account in self._by_account:
                return None
            player = Account(self._next_id, account, password, name or account, phone)
            self._next_id += 1
            self._by_account[account] = player
            self._by_id[player.id] = player
            return player

    def find(self, account):
        with self.lock:
            return self._by_account.get(account)

    def by_id(self, account_id):
        with self.lock:
            return self._by_id.get(account_id)

    def ranking(self):
        """Accounts by score, highest first (ties by id)."""
        with self.lock:
            return sorted(self._by_id.values(), key=lambda a: (-a.score, a.id))

    def plant(self, player, slot_number, kind):
        """Fill an empty slot (1-20); False when out of range or planted."""
        with self.lock:
            if not 1 <= slot_number <= SLOTS:
                return False
            slot = player.slots[slot_number - 1]
            if slot.count > 0:
                return False
            slot.kind = kind if 1 <= kind <= KINDS else 1
            slot.count = 1
            slot.text = "1"
            return True

    def harvest(self, player, slot_number):
        """Empty a planted slot into the holdings; False when there is none."""
        with self.lock:
            if not 1 <= slot_number <= SLOTS:
                return False
            slot = player.slots[slot_number - 1]
            if slot.count < 1:
                return False
            player.holdings[slot.kind] += 1
            player.harvests.append(time.time())
            player.balance += 1
            player.score += 1
            player.slots[slot_number - 1] = Slot()
            return True

    def transfer(self, sender, account, amount):
        """Move the amount from the sender to the account; the receiving
        Account, or None when refused (unknown or own account, an amount that
        is not positive or exceeds the sender's balance)."""
        with self.lock:
            receiver = self._by_account.get(account)
            if receiver is None or receiver is sender:
                return None
            if not isinstance(amount, int) or amount <= 0 or amount > sender.balance:
                return None
            sender.balance -= amount
            receiver.balance += amount
            return receiver


DAYS = 7
MONTHS = 12


def state_values(harvests, now=None):
    """The state package's texts: the harvests of each of the seven days
    before today (yesterday first) and of each month of the current year
    (this month first, back to January, the other months zero), in local
    time, as comma-separated decimal numbers."""
    now = time.time() if now is None else now
    today = time.localtime(now)
    midnight = time.mktime((today.tm_year, today.tm_mon, today.tm_mday, 0, 0, 0, 0, 0, -1))
    daily = [0] * DAYS
    monthly = [0] * MONTHS
    for moment in harvests:
        local = time.localtime(moment)
        if local.tm_year == today.tm_year and local.tm_mon <= today.tm_mon:
            monthly[today.tm_mon - local.tm_mon] += 1
        if moment < midnight:
            day = time.localtime(moment)
            start = time.mktime((day.tm_year, day.tm_mon, day.tm_mday, 0, 0, 0, 0, 0, -1))
            back = round((midnight - start) / 86400.0) - 1
            if 0 <= back < DAYS:
                daily[back] += 1
    return {"daily": ",".join(str(v) for v in daily), "monthly": ",".join(str(v) for v in monthly)}
