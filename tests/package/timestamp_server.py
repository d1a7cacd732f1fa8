# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
"""A time-stamping authority on 127.0.0.1 for the release test.

    timestamp_server.py FOLDER

FOLDER holds tsa.cnf (openssl's [tsa] section), tsa-cert.pem and
tsa-key.pem. Each RFC 3161 query POSTed to it is answered by
`openssl ts -reply`, as a real authority answers; the queries it answered
are counted in FOLDER/answered. The address it listens on, chosen by the
system, is written to FOLDER/url once it listens; it serves until ended.
"""

import http.server
import pathlib
import subprocess
import sys
import tempfile

folder = pathlib.Path(sys.argv[1])


class Authority(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        with tempfile.TemporaryDirectory() as work:
            query_file = pathlib.Path(work, "query.tsq")
            reply_file = pathlib.Path(work, "reply.tsr")
            query_file.write_bytes(query)
            answered = subprocess.run(
                ["openssl", "ts", "-reply", "-config", str(folder / "tsa.cnf"),
                 "-queryfile", str(query_file), "-inkey", str(folder / "tsa-key.pem"),
                 "-signer", str(folder / "tsa-cert.pem"), "-out", str(reply_file)],
                capture_output=True)
            if answered.returncode != 0:
                sys.stderr.write(answered.stderr.decode(errors="replace"))
                self.send_error(500, "openssl ts -reply failed")
                return
            reply = reply_file.read_bytes()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)
        with open(folder / "answered", "a") as count:
            count.write("1\n")

    def log_message(self, format, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Authority)
(folder / "url.part").write_text(f"http://127.0.0.1:{server.server_port}/\n")
(folder / "url.part").rename(folder / "url")
server.serve_forever()
