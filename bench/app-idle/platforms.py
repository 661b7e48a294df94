#!/usr/bin/env python3
"""A local server that answers the app's requests as the platforms do, for the idle bench.

Usage: platforms.py PORT_FILE COUNTS_FILE

Listens on 127.0.0.1 and a free port, written to PORT_FILE. The bench's app sends every request
here with its path and query kept, so the path tells the platform. Creators are those of
measure.sh's watchlists: the number at the end of a handle is the creator's index, and every fifth
creator is live (always the same ones, so a run that is left idle stays idle). Pictures are one
small PNG. The requests counted by kind are written as JSON to COUNTS_FILE.start on SIGUSR1 (the
window starts) and to COUNTS_FILE on SIGTERM (it ends).
"""
import json
import os
import re
import signal
import struct
import sys
import threading
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

TWITCH_CLIENT_ID = "benchclient0123456789abcdefghij"
STAMP = "2026-01-01T10:00:00Z"


def png(size=64):
    row = b"\x00" + bytes([90, 140, 200]) * size
    raw = row * size

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


PICTURE = png()


def index(handle):
    m = re.search(r"(\d+)$", handle)
    return int(m.group(1)) if m else 0


def live(handle):
    return index(handle) % 5 == 0


def twitch_users(query):
    return {"data": [{
        "id": str(100000 + index(login)), "login": login, "display_name": login.title(), "type": "",
        "broadcaster_type": "", "description": "",
        "profile_image_url": f"https://static-cdn.jtvnw.net/jtv_user_pictures/{login}-profile_image-300x300.png",
        "offline_image_url": "", "view_count": 1, "created_at": "2019-03-02T10:00:00Z",
    } for login in query.get("login", [])]}


def twitch_streams(query):
    return {"data": [{
        "id": str(900000 + index(login)), "user_id": str(100000 + index(login)), "user_login": login,
        "user_name": login.title(), "game_id": "509658", "game_name": "Just Chatting", "type": "live",
        "title": f"Live with {login}", "viewer_count": 12, "started_at": STAMP, "language": "en",
        "thumbnail_url": "", "tags": [], "is_mature": False,
    } for login in query.get("user_login", []) if live(login)], "pagination": {}}


def facebook(page):
    if not live(page):
        return {"data": []}
    return {"data": [{"id": f"1015{page}", "status": "LIVE", "broadcast_start_time": "2026-01-01T10:00:00+0000",
                      "title": "Morning sale", "permalink_url": f"https://www.facebook.com/watch/live/?v=1015{page}"}]}


def kick(query):
    return {"data": [{
        "banner_picture": "", "broadcaster_user_id": 50000 + index(slug),
        "category": {"id": 0, "name": "", "thumbnail": ""}, "channel_description": "", "slug": slug,
        "stream": {"is_live": live(slug), "is_mature": False, "key": "", "language": "en",
                   "start_time": STAMP if live(slug) else None, "thumbnail": "", "url": "", "viewer_count": 0},
        "stream_title": f"Stream of {slug}",
    } for slug in query.get("slug", [])], "message": "OK"}


def youtube(query):
    channel = query.get("channelId", [""])[0]
    items = []
    if live(channel):
        items.append({"kind": "youtube#searchResult", "etag": "e",
                      "id": {"kind": "youtube#video", "videoId": f"v{index(channel):010d}"},
                      "snippet": {"publishedAt": STAMP, "channelId": channel, "title": "Live now",
                                  "description": "", "thumbnails": {}, "channelTitle": channel,
                                  "liveBroadcastContent": "live", "publishTime": STAMP}})
    return {"kind": "youtube#searchListResponse", "etag": "e", "regionCode": "US",
            "pageInfo": {"totalResults": len(items), "resultsPerPage": 1}, "items": items}


def whatnot():
    # The seller's own account is the first Whatnot creator of the watchlists, live now.
    return {"data": {"me": {"username": "seller0004", "displayName": "Seller 4"},
                     "livestreams": {"pageInfo": {"hasNextPage": False, "endCursor": None},
                                     "edges": [{"node": {"id": "TGl2ZVN0cmVhbTo5MDA0", "title": "Live now",
                                                         "status": "PLAYING", "visibility": "PUBLIC"}}]}}}


class Counts:
    def __init__(self):
        self.lock = threading.Lock()
        self.by_kind = {}

    def add(self, kind):
        with self.lock:
            self.by_kind[kind] = self.by_kind.get(kind, 0) + 1


COUNTS = Counts()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # A reply's head and body go out at once (TCP_NODELAY), as the platforms' front ends send them;
    # otherwise on a connection kept open each body waits for the client's delayed acknowledgement.
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def reply(self, kind, status, body, kind_header="application/json"):
        COUNTS.add(kind)
        data = body if isinstance(body, bytes) else json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", kind_header)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        url = urlsplit(self.path)
        query = parse_qs(url.query)
        path = url.path
        if path.endswith((".png", ".jpg", ".jpeg")):
            return self.reply("picture", 200, PICTURE, "image/png")
        if path == "/oauth2/validate":
            return self.reply("twitch", 200, {"client_id": TWITCH_CLIENT_ID, "login": "viewer", "scopes": [],
                                              "user_id": "1", "expires_in": 5000000})
        if path == "/helix/users":
            return self.reply("twitch", 200, twitch_users(query))
        if path == "/helix/streams":
            return self.reply("twitch", 200, twitch_streams(query))
        m = re.fullmatch(r"/v[\d.]+/(\d+)/live_videos", path)
        if m:
            return self.reply("facebook", 200, facebook(m.group(1)))
        if path == "/public/v1/channels":
            return self.reply("kick", 200, kick(query))
        if path == "/youtube/v3/search":
            return self.reply("youtube", 200, youtube(query))
        return self.reply("unknown", 404, {"error": "not found"})

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        self.rfile.read(length)
        if urlsplit(self.path).path == "/seller-api/graphql":
            return self.reply("whatnot", 200, whatnot())
        return self.reply("unknown", 404, {"error": "not found"})


def main():
    port_file, counts_file = sys.argv[1], sys.argv[2]
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True

    def stop(*_):
        with COUNTS.lock:
            with open(counts_file, "w") as f:
                json.dump(COUNTS.by_kind, f)
        threading.Thread(target=server.shutdown).start()

    def mark(*_):
        with COUNTS.lock:
            with open(counts_file + ".start", "w") as f:
                json.dump(COUNTS.by_kind, f)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGUSR1, mark)
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
