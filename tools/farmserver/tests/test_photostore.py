import http.client
import os
import re
import threading
import unittest

from tools.farmserver.farm import AVATARS, add_photo_records
from tools.farmserver.photostore import NEIGHBOUR_FILE, PhotoServer
from tools.farmserver.tests.test_server import ACCOUNT, ServingTest

GAME_CONTENT = os.path.join(os.path.dirname(__file__), os.pardir, os.pardir, "gamecontent", "GameContent.h")
BOUNDARY = "p7Hq2"


def form(fields):
    """A multipart form of (name, bytes) fields, each without file name or content type, as the game
    posts its photo."""
    body = b""
    for name, value in fields:
        body += b"--" + BOUNDARY.encode() + b"\r\nContent-Disposition: form-data; name=\"" + name.encode() + \
                b"\"\r\n\r\n" + value + b"\r\n"
    return body + b"--" + BOUNDARY.encode() + b"--\r\n"


# A JPEG's start, then bytes that look like the form's own line ends and boundary.
PHOTO = b"\xff\xd8\xff\xe0" + b"\r\n--" + BOUNDARY.encode() + b"x\r\n\r\n" + bytes(range(256)) + b"\xff\xd9"


class PhotoStoreTest(unittest.TestCase):
    def setUp(self):
        self.server = PhotoServer(0)
        self.thread = self.server.start()

    def tearDown(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()

    def request(self, method, path, body=None, headers=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=5)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            response = connection.getresponse()
            return response.status, response.read()
        finally:
            connection.close()

    def upload(self, fields):
        return self.request("POST", "/upload", form(fields),
                            {"Content-Type": "multipart/form-data; boundary=" + BOUNDARY})[0]

    def test_serves_the_neighbours_photo_and_nothing_it_does_not_hold(self):
        with open(NEIGHBOUR_FILE, "rb") as photo:
            self.assertEqual(self.request("GET", "/photos/farm_neighbour.jpg"), (200, photo.read()))
        for path in ("/photos/farm_1.jpg", "/photos/", "/photos/../photos/farm_neighbour.jpg", "/switch.txt", "/"):
            with self.subTest(path):
                self.assertEqual(self.request("GET", path)[0], 404)

    def test_an_uploaded_photo_is_served_with_its_bytes_and_replaced_by_the_next(self):
        self.assertEqual(self.upload([("name", b"farm_1.jpg"), ("photo", PHOTO)]), 200)
        self.assertEqual(self.request("GET", "/photos/farm_1.jpg"), (200, PHOTO))
        self.assertEqual(self.upload([("name", b"farm_1.jpg"), ("photo", PHOTO + b"2")]), 200)
        self.assertEqual(self.request("GET", "/photos/farm_1.jpg"), (200, PHOTO + b"2"))

    def test_a_form_the_store_does_not_take_keeps_nothing(self):
        cases = {
            "a name with a folder": [("name", b"../farm_1.jpg"), ("photo", PHOTO)],
            "a name of another kind": [("name", b"farm_1.png"), ("photo", PHOTO)],
            "an empty name": [("name", b""), ("photo", PHOTO)],
            "no JPEG": [("name", b"farm_1.jpg"), ("photo", b"GIF89a")],
            "no photo": [("name", b"farm_1.jpg")],
            "no name": [("photo", PHOTO)],
        }
        for what, fields in cases.items():
            with self.subTest(what):
                self.assertEqual(self.upload(fields), 400)
        self.assertEqual(self.request("POST", "/upload", b"name=farm_1.jpg",
                                      {"Content-Type": "application/x-www-form-urlencoded"})[0], 400)
        self.assertEqual(self.request("POST", "/photos/farm_1.jpg", form([("name", b"farm_1.jpg"), ("photo", PHOTO)]),
                                      {"Content-Type": "multipart/form-data; boundary=" + BOUNDARY})[0], 404)
        self.assertEqual(self.request("GET", "/photos/farm_1.jpg")[0], 404)

    def test_uploads_from_many_connections_at_once_all_arrive(self):
        statuses = []
        threads = [threading.Thread(target=lambda n=n: statuses.append(
            self.upload([("name", b"farm_%d.jpg" % n), ("photo", PHOTO + bytes([n]))]))) for n in range(8)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(statuses, [200] * 8)
        for n in range(8):
            self.assertEqual(self.request("GET", "/photos/farm_%d.jpg" % n), (200, PHOTO + bytes([n])))


class PhotoRecordTest(ServingTest):
    def test_the_photo_records_show_their_photo_owners_and_kinds(self):
        player = self.server.farm.find(ACCOUNT)
        add_photo_records(player)
        client = self.connect()
        self.login(client)
        listed = client.call("records", {"page": 1})[0].tree
        self.assertEqual(listed["total"], 2)
        self.assertEqual([(r["id"], r["name"], r["state"]) for r in listed["list"]], [(2, "Ada", 1), (1, "Neighbour", 1)])
        others = client.call("record", {"record": 1})[0].tree
        self.assertEqual((others["kind"], others["photo"], others["pictures"], others["name"]),
                         (3, "neighbour", 2, "Neighbour"))
        own = client.call("record", {"record": 2})[0].tree
        self.assertEqual((own["kind"], own["photo"], own["pictures"], own["text"]),
                         (2, str(player.id), 1, "Send a photo"))
        # A harvest after them is a text record as before.
        client.call("command", {"action": "plant", "payload": '["1","1"]'}, pushes=2)
        client.call("command", {"action": "harvest", "payload": '["1"]'}, pushes=6)
        harvest = client.call("record", {"record": 3})[0].tree
        self.assertEqual((harvest["kind"], harvest["photo"], harvest["text"]), (1, "", "Harvest of Wheat: 1"))
        self.assertEqual(client.call("record", {"record": 9})[0].tree["kind"], 1)

    def test_the_avatars_are_the_ones_the_games_picture_chooser_offers(self):
        with open(GAME_CONTENT, encoding="utf-8") as stream:
            found = re.search(r"kAvatarCount\s*=\s*(\d+);", stream.read())
        self.assertIsNotNone(found, "no avatar count in " + GAME_CONTENT)
        self.assertEqual(int(found.group(1)), AVATARS)

    def test_new_accounts_take_the_avatars_in_turn(self):
        farm = self.server.farm
        avatars = [farm.register("avatar%d" % n, "secret99").avatar for n in range(AVATARS + 1)]
        self.assertEqual(sorted(avatars[:AVATARS]), list(range(1, AVATARS + 1)))
        self.assertEqual(avatars[AVATARS], avatars[0])
        client = self.connect()
        user = self.login(client)[0]
        self.assertEqual(user.tree["avatar"], farm.find(ACCOUNT).avatar)


if __name__ == "__main__":
    unittest.main()
