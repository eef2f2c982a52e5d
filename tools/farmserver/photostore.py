"""The photo store the game's configuration names: HTTP on loopback, beside
the game server.  GET /photos/<name>.jpg answers a stored photo (404 when
there is none); POST /upload takes a multipart form with a text field "name"
(the photo's file name) and a data field "photo" (its JPEG bytes) and keeps
the photo in memory for the server's lifetime.  The store starts with the
neighbour's photo that the photo records show."""

import email.parser
import email.policy
import http.server
import logging
import os
import re
import threading

log = logging.getLogger("farmserver")

PHOTO_PATH = "/photos/"
UPLOAD_PATH = "/upload"
NAME_FIELD = "name"
DATA_FIELD = "photo"
# A photo's file name: the game's prefix, "_", the owner's id and ".jpg"; nothing that names a folder.
NAME_PATTERN = re.compile(r"^[A-Za-z0-9_-]{1,80}\.jpg$")
# A picked photo is 1024 pixels wide; its JPEG stays far below this.
MAX_UPLOAD = 4 * 1024 * 1024
JPEG_START = b"\xff\xd8"

NEIGHBOUR_OWNER = "neighbour"
NEIGHBOUR_FILE = os.path.join(os.path.dirname(__file__), "photos", "neighbour.jpg")


def photo_file_name(prefix, owner):
    return "%s_%s.jpg" % (prefix, owner)


class PhotoStore:
    """The photos by file name; every operation takes the store's lock."""

    def __init__(self, prefix="farm"):
        self._lock = threading.Lock()
        self._photos = {}
        with open(NEIGHBOUR_FILE, "rb") as neighbour:
            self._photos[photo_file_name(prefix, NEIGHBOUR_OWNER)] = neighbour.read()

    def get(self, name):
        with self._lock:
            return self._photos.get(name)

    def put(self, name, data):
        """Keeps the photo; False (nothing kept) for a name or data the store refuses."""
        if not isinstance(name, str) or not NAME_PATTERN.match(name):
            return False
        if not isinstance(data, bytes) or not data.startswith(JPEG_START) or len(data) > MAX_UPLOAD:
            return False
        with self._lock:
            self._photos[name] = data
        return True


def parse_upload(content_type, body):
    """The form's name and data fields, or None when the body is no multipart form carrying both."""
    if not content_type or not content_type.lower().startswith("multipart/form-data"):
        return None
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode("latin-1") + b"\r\n\r\n" + body)
    if not message.is_multipart():
        return None
    fields = {}
    for part in message.iter_parts():
        field = part.get_param("name", header="content-disposition")
        if field in (NAME_FIELD, DATA_FIELD) and field not in fields:
            fields[field] = part.get_payload(decode=True) or b""
    if NAME_FIELD not in fields or DATA_FIELD not in fields:
        return None
    try:
        name = fields[NAME_FIELD].decode("utf-8")
    except UnicodeDecodeError:
        return None
    return name, fields[DATA_FIELD]


class _PhotoHandler(http.server.BaseHTTPRequestHandler):
    server_version = "farmphotos"

    def _answer(self, status, body=b"", content_type="text/plain"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        photo = self.server.store.get(path[len(PHOTO_PATH):]) if path.startswith(PHOTO_PATH) else None
        if photo is None:
            self._answer(404, b"no such photo\n")
        else:
            self._answer(200, photo, "image/jpeg")

    def do_POST(self):
        if self.path.split("?", 1)[0] != UPLOAD_PATH:
            self._answer(404, b"no such form\n")
            return
        try:
            length = int(self.headers.get("Content-Length", ""))
        except ValueError:
            length = -1
        if length < 0 or length > MAX_UPLOAD + 64 * 1024:
            self._answer(413 if length > 0 else 411, b"the form's length is missing or too large\n")
            self.close_connection = True
            return
        form = parse_upload(self.headers.get("Content-Type"), self.rfile.read(length))
        if form is None or not self.server.store.put(*form):
            self._answer(400, b"the form carries no photo the store takes\n")
            return
        log.info("photo store: %s uploaded (%d bytes)", form[0], len(form[1]))
        self._answer(200, b"stored\n")

    def log_message(self, format, *args):
        log.debug("photo store: " + format, *args)


class PhotoServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, port=0, store=None, host="127.0.0.1"):
        self.store = store if store is not None else PhotoStore()
        super().__init__((host, port), _PhotoHandler)

    @property
    def port(self):
        return self.server_address[1]

    def start(self):
        """Serves on a thread of its own until shutdown()."""
        thread = threading.Thread(target=self.serve_forever, name="photo store", daemon=True)
        thread.start()
        return thread
