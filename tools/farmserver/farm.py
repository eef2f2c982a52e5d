"""The in-memory farm: accounts with a twenty-slot field, a holding of each
of the seven kinds and a balance.  Game rules are deliberately minimal:
planting fills an empty slot with an amount of one, which grows at the
farm's growth rate (amount per second) up to its kind's last stage
threshold; harvesting empties a planted slot and adds the amount the field
last showed of it (its last slot package) to the holdings of its kind and to
the balance.  A seed costs its kind's price
and only the unlocked kinds may be planted.  Each harvest is a record of
its account.  A gift gives part of a holding away for a coin a unit.  A transfer moves coins between two accounts
when the sender's balance covers it."""

import hashlib
import hmac
import math
import os
import threading
import time

SLOTS = 20
KINDS = 7
PASSWORD_ROUNDS = 50000
MIN_CREDENTIAL = 6
# A new account has the first three kinds unlocked; kinds 4 to 7 unlock as its harvests reach these
# counts.
UNLOCKED_AT_START = 3
HARVESTS_TO_UNLOCK = (1, 3, 6, 10)
# The farm's level (1-4, the level icons the game shows) rises with each kind unlocked past the first
# three, up to 4.
LEVELS = 4
# The kinds' names, kind 1 first, as the game shows them.
KIND_NAMES = ("Wheat", "Carrot", "Corn", "Pumpkin", "Berry", "Melon", "Golden Apple")
# What a seed of each kind costs, kind 1 first.
SEED_PRICES = (5, 10, 20, 40, 80, 160, 320)
# The amounts at which the growth stages 1-4 of each kind begin, kind 1
# first.  The client draws its growth sprites from its own copy of this
# table; the server pushes a slot when its amount passes one of these, and a
# slot stops growing at its kind's last one.
STAGE_THRESHOLDS = ((1, 100, 300, 600), (1, 150, 400, 800), (1, 200, 500, 900), (1, 300, 601, 1000),
                    (1, 400, 800, 1200), (1, 501, 901, 1500), (1, 701, 1501, 3000))
# Amount per second: a slot of the first kind reaches its second stage in
# about twenty seconds and its last in two minutes.
DEFAULT_GROWTH_RATE = 5.0
# The coins of the daily gift, which an account may claim once a day.
DAILY_GIFT = 20
# The avatars the game's picture chooser offers, numbered from 1 (kAvatarCount in tools/gamecontent; a test
# keeps them equal); a new account gets them in turn.
AVATARS = 4
# How a record's screen shows it: its text alone, the account's own photo (which the player may
# replace), or another account's photo.
RECORD_TEXT, RECORD_OWN_PHOTO, RECORD_OTHERS_PHOTO = 1, 2, 3
# Tending a planted slot (the field's Tend mode) adds this much to its amount, up to its kind's last
# stage threshold.
TEND_AMOUNT = 50
# Asking another farm for a share (the second view's Ask) gives these coins, once a local day per farm.
SHARE_COINS = 5
# The harvest festival: it runs for the rest of the server's first day and this many days more; an account that joins gets a
# share of this many coins and one more for every ten units it holds, once.
FESTIVAL_DAYS = 3
FESTIVAL_BASE_SHARE = 10


def growth_rate(value):
    """value as a growth rate: a finite amount per second, zero or more."""
    rate = float(value)
    if not 0 <= rate < math.inf:
        raise ValueError("a growth rate must be a finite amount per second of zero or more, not %r"
                         % (value,))
    return rate


def stage_of(kind, amount):
    """The growth stage (0-4) the amount shows for the kind (1-7)."""
    return sum(1 for threshold in STAGE_THRESHOLDS[kind - 1] if amount >= threshold)


def _hash_password(password, salt):
    # The key ends in a byte of its own: the keyed hash pads a short key with zero bytes, so without it
    # "secret" and "secret\0" would be one password.
    return hashlib.pbkdf2_hmac("sha256", password.encode("utf-8") + b"\x01", salt, PASSWORD_ROUNDS)


class Slot:
    """A slot of the field: empty (count 0), or planted with a kind (count 1,
    the growing state; the server never marks a slot ripe, since the client
    offers no harvest on ripe slots) at a moment of the farm's clock."""

    __slots__ = ("kind", "count", "planted_at", "tended", "shown")

    def __init__(self):
        self.kind = 0
        self.count = 0
        self.planted_at = 0.0
        # What tending added on a farm where nothing grows.
        self.tended = 0
        # The amount the field last showed (the last slot package made of it): what a harvest pays, so
        # that the level information's amount is what the player gets.
        self.shown = 0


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
        self.avatar = 1 + (account_id - 1) % AVATARS
        self.level = 1
        self.unlocked = UNLOCKED_AT_START
        self.balance = 100
        self.score = 0
        self.slots = [Slot() for _ in range(SLOTS)]
        self.holdings = {kind: 0 for kind in range(1, KINDS + 1)}
        # The moments (seconds since 1970) of the harvests, for the state charts.
        self.harvests = []
        # One Record per harvest, the first harvest first.
        self.records = []
        # How many harvests of each kind.
        self.harvested = {kind: 0 for kind in range(1, KINDS + 1)}
        # Wrong passwords in a row, and the farm clock's moment until which logins are refused.
        self.login_failures = 0
        self.login_locked_until = 0.0
        # The local date of the last daily gift claimed.
        self.claimed_on = None
        # The farms (account ids) asked for a share, by the local date asked.
        self.asked = {}
        # The coins the festival gave, None until the account joined it.
        self.festival_share = None
        self.set_password(password)

    def set_password(self, password):
        self._salt = os.urandom(16)
        self._hash = _hash_password(password, self._salt)

    def check_password(self, password):
        return hmac.compare_digest(self._hash, _hash_password(password, self._salt))

    @property
    def farm_level(self):
        """The farm's level, 1 to LEVELS."""
        return min(LEVELS, 1 + self.unlocked - UNLOCKED_AT_START)

    @property
    def balance_text(self):
        return "%d.0" % self.balance


class Record:
    """A harvest as the record list shows it: new (state 0) until the player
    opens it, then handled (state 1)."""

    __slots__ = ("id", "kind", "amount", "state")
    shown_as = RECORD_TEXT
    photo = ""

    def __init__(self, record_id, kind, amount):
        self.id = record_id
        self.kind = kind
        self.amount = amount
        self.state = 0

    @property
    def text(self):
        return "Harvest of %s: %d" % (KIND_NAMES[self.kind - 1], self.amount)

    def sender(self, player):
        return player.name


class PhotoRecord:
    """A record that carries a photo: its owner's id names it in the photo store."""

    __slots__ = ("id", "text", "shown_as", "photo", "from_name", "state")

    def __init__(self, record_id, text, shown_as, photo, from_name=None):
        self.id = record_id
        self.text = text
        self.shown_as = shown_as
        self.photo = photo
        self.from_name = from_name
        self.state = 1

    def sender(self, player):
        return self.from_name or player.name


# The neighbour whose photo the photo store holds from its start.
NEIGHBOUR_PHOTO_OWNER = "neighbour"
NEIGHBOUR_NAME = "Neighbour"


def add_photo_records(player):
    """Gives the account's mail two photo records: the neighbour's photo of the farm next door, and a
    request for a photo of the account's own farm (which the player sends from the record's screen)."""
    start = len(player.records)
    player.records.append(PhotoRecord(start + 1, "Neighbour's photo", RECORD_OTHERS_PHOTO,
                                      NEIGHBOUR_PHOTO_OWNER, NEIGHBOUR_NAME))
    player.records.append(PhotoRecord(start + 2, "Send a photo", RECORD_OWN_PHOTO,
                                      str(player.id)))


# Why a planting was refused.
PLANTED = 0
PLANT_REFUSED = 1  # no such slot, the slot is planted, or no such kind
PLANT_LOCKED = 2   # the kind is not unlocked for the account
PLANT_TOO_DEAR = 3  # the balance does not cover the seed's price


class Farm:
    """All accounts; every operation takes the one lock, since each
    connection runs on its own thread.  Growth follows the clock (seconds,
    time.monotonic by default); `changed` is notified, and `generation`
    counts up, whenever a field changes other than by growing."""

    def __init__(self, rate=DEFAULT_GROWTH_RATE, clock=time.monotonic):
        self.lock = threading.RLock()
        self.changed = threading.Condition(self.lock)
        self.generation = 0
        self.growth_rate = growth_rate(rate)
        self.clock = clock
        self._by_account = {}
        self._by_id = {}
        self._next_id = 1
        # The connections whose players are logged in: each gets the farm's news.
        self.listeners = set()
        # The festival's end (seconds since 1970: the local midnight FESTIVAL_DAYS days after today's
        # end) and the account ids in the order they joined it.
        today = time.localtime()
        self.festival_ends = int(time.mktime((today.tm_year, today.tm_mon, today.tm_mday + FESTIVAL_DAYS + 1,
                                              0, 0, 0, 0, 0, -1)))
        self.festival = []

    def wake(self):
        """Tell the growth watchers that a field changed (or the clock moved)."""
        with self.lock:
            self.generation += 1
            self.changed.notify_all()

    def amount(self, slot, now=None):
        """The slot's amount: 0 when empty, else 1 at planting plus what grew
        since, up to the kind's last threshold."""
        if slot.count < 1:
            return 0
        now = self.clock() if now is None else now
        last = STAGE_THRESHOLDS[slot.kind - 1][-1]
        # A hair over, so that the moment next_stage_at gives reaches its threshold.
        grown = self.growth_rate * max(0.0, now - slot.planted_at) + slot.tended + 1e-9
        return int(min(last, 1 + math.floor(min(grown, last))))

    def next_stage_at(self, slot, now=None):
        """The clock time at which the slot passes its next stage threshold;
        None when it is empty, at its last stage or nothing grows."""
        if slot.count < 1 or self.growth_rate <= 0:
            return None
        amount = self.amount(slot, now)
        for threshold in STAGE_THRESHOLDS[slot.kind - 1]:
            if threshold > amount:
                return slot.planted_at + (threshold - 1) / self.growth_rate
        return None

    def slot_view(self, player, number, now=None):
        """The slot (1-20) as the slot packages carry it."""
        with self.lock:
            slot = player.slots[number - 1]
            slot.shown = self.amount(slot, now)
            return {"id": number, "kind": slot.kind, "count": slot.count, "text": str(slot.shown)}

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

    def find_by_number(self, number):
        """The account named by the number, or else the first whose phone it is; None for none."""
        with self.lock:
            found = self._by_account.get(number)
            if found is None and number:
                found = next((a for a in self._by_id.values() if a.phone == number), None)
            return found

    def by_id(self, account_id):
        with self.lock:
            return self._by_id.get(account_id)

    def ranking(self):
        """Accounts by score, highest first (ties by id)."""
        with self.lock:
            return sorted(self._by_id.values(), key=lambda a: (-a.score, a.id))

    def plant(self, player, slot_number, kind):
        """Fill an empty slot (1-20) with an unlocked kind, the seed's price
        taken from the balance: PLANTED, or why nothing changed (one of the
        PLANT_ codes)."""
        with self.lock:
            if not 1 <= slot_number <= SLOTS or not 1 <= kind <= KINDS:
                return PLANT_REFUSED
            slot = player.slots[slot_number - 1]
            if slot.count > 0:
                return PLANT_REFUSED
            if kind > player.unlocked:
                return PLANT_LOCKED
            if player.balance < SEED_PRICES[kind - 1]:
                return PLANT_TOO_DEAR
            player.balance -= SEED_PRICES[kind - 1]
            slot.kind = kind
            slot.count = 1
            slot.planted_at = self.clock()
            slot.shown = 1
            self.wake()
            return PLANTED

    def harvest(self, player, slot_number):
        """Empty a planted slot, the amount the field last showed of it going
        to the holdings and the balance (what grew since its last package is
        not seen, and not paid); the amount, or 0 when there is no planted
        slot."""
        with self.lock:
            if not 1 <= slot_number <= SLOTS:
                return 0
            slot = player.slots[slot_number - 1]
            if slot.count < 1:
                return 0
            amount = slot.shown
            player.holdings[slot.kind] += amount
            player.harvests.append(time.time())
            player.harvested[slot.kind] += 1
            player.records.append(Record(len(player.records) + 1, slot.kind, amount))
            player.balance += amount
            player.score += 1
            player.unlocked = UNLOCKED_AT_START + sum(1 for count in HARVESTS_TO_UNLOCK if player.score >= count)
            player.slots[slot_number - 1] = Slot()
            self.wake()
            return amount

    def tend(self, player, slot_number):
        """Tend a planted slot (1-20): its amount grows by TEND_AMOUNT at once, up to its kind's last
        threshold. True when it grew; False (nothing changed) for no planted slot or one grown fully."""
        with self.lock:
            if not 1 <= slot_number <= SLOTS:
                return False
            slot = player.slots[slot_number - 1]
            if slot.count < 1 or self.amount(slot) >= STAGE_THRESHOLDS[slot.kind - 1][-1]:
                return False
            # The slot counts as planted earlier by the time the tended amount takes to grow; with no
            # growth at all it is given the amount outright.
            if self.growth_rate > 0:
                slot.planted_at -= TEND_AMOUNT / self.growth_rate
            else:
                slot.tended += TEND_AMOUNT
            self.wake()
            return True

    def take(self, player, slot_number):
        """Take what a planted slot (1-20) grew since it was planted or last taken: it goes to the
        holding of its kind and to the balance, and the slot grows again from an amount of 1. The amount
        taken, 0 (nothing changed) for no planted slot or nothing grown yet."""
        with self.lock:
            if not 1 <= slot_number <= SLOTS:
                return 0
            slot = player.slots[slot_number - 1]
            taken = self.amount(slot) - 1 if slot.count > 0 else 0
            if taken <= 0:
                return 0
            player.holdings[slot.kind] += taken
            player.balance += taken
            slot.planted_at = self.clock()
            slot.tended = 0
            self.wake()
            return taken

    def share(self, player, account_id, today):
        """Ask the farm of the account id for a share on the day (a local date's text): SHARE_COINS for
        the asker, or 0 (nothing changed) for no such farm, the asker's own, or one asked that day."""
        with self.lock:
            if not self.may_ask(player, account_id, today):
                return 0
            player.asked[account_id] = today
            player.balance += SHARE_COINS
            return SHARE_COINS

    def may_ask(self, player, account_id, today):
        """Whether the player may ask the farm of the account id for a share on the day."""
        with self.lock:
            farm = self._by_id.get(account_id)
            return farm is not None and farm is not player and player.asked.get(account_id) != today

    def join_festival(self, player):
        """The player joins the festival (again, for one who joined): its place (from 1) and the coins
        of its share, which only the first joining gives."""
        with self.lock:
            if player.id not in self.festival:
                self.festival.append(player.id)
                player.festival_share = FESTIVAL_BASE_SHARE + sum(player.holdings.values()) // 10
                player.balance += player.festival_share
            return self.festival.index(player.id) + 1, player.festival_share

    def give(self, player, kind, amount):
        """Give away the amount of the kind's holding, one coin a unit: True when the holding covered
        it, False (nothing changed) for no such kind or an amount that is not positive or more than
        is held."""
        with self.lock:
            if not (isinstance(kind, int) and 1 <= kind <= KINDS and isinstance(amount, int)):
                return False
            if amount <= 0 or amount > player.holdings[kind]:
                return False
            player.holdings[kind] -= amount
            player.balance += amount
            return True

    def claim(self, player, today):
        """The daily gift for the day (a local date's text): its coins, or 0 when it was claimed
        that day already."""
        with self.lock:
            if player.claimed_on == today:
                return 0
            player.claimed_on = today
            player.balance += DAILY_GIFT
            return DAILY_GIFT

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
