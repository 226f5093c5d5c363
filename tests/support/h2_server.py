#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A small HTTP/2 server over TLS for the request tests (support/Http2Server.h).

It speaks HTTP/2 only: TLS with ALPN "h2"; a client that does not offer it
is counted and closed. It listens on 127.0.0.1 on a free port and prints the
port on its first line. What it saw is written as JSON to the stats file
after every change (written whole, then renamed into place).

The first segment of a request's path names the answer:
  /huge<status>/...  <status> with a body of 100 MB, sent as fast as the
                     client's flow-control windows allow
  /reset/...         200, 1000 bytes of body, then the stream is reset
  /short/...         200 that says 100000 bytes, then 1000 and the stream's end
  /resethead/...     the stream is reset before any answer
  /stall/...         nothing at all
  /early/...         an interim answer (103) with a link, then as below
  /noread/...        the request's body is never taken: no flow-control
                     window is given back, so no more than the first comes
  /trailers/...      the model list (its length untold), then trailers that
                     name another type
  /stallbody/...     200 and 1000 bytes of body, then nothing
  /trickle/...       200, then a byte of body every 100 ms, without end
  /big<bytes>/...    200 with <bytes> bytes of body (see body_slice)
  /redirect/...?to=<address>
                     302 naming <address> (percent-encoded) as its Location
  /refusefirst/...   the first such request the server gets: its stream is
                     refused (RST_STREAM REFUSED_STREAM) once it came whole;
                     later ones as below
  /refusesecond/...  the second such request on a connection: its stream is
                     refused (RST_STREAM REFUSED_STREAM) once it came whole;
                     others as below
  /closesecond/...   the second such request on a connection: the server
                     says it processed nothing past the first (GOAWAY) and
                     closes the connection; others as below
  /dropsecond/...    the second such request on a connection: the server
                     takes it whole, then closes the connection without a
                     word; others as below
  /goawaytwo/...     until it happened once: two such requests in flight at
                     once on a connection, both come whole, are left
                     unanswered, and the server says it processed none of
                     them (GOAWAY naming the last stream it answered) and
                     closes the connection; later ones as below
  /dropunread/...    the second such request on a connection: the server
                     closes the connection without a word as its head comes,
                     taking none of its body (no flow-control window is
                     given back for it); others as below
  anything else      POST: the body is read whole and checked as a form with
                     a "file" part; 200 "the transcript". Other methods:
                     200 with an empty model list.
"""

import hashlib
import json
import os
import re
import select
import socket
import ssl
import sys
import threading
import time
import urllib.parse

import h2.config
import h2.connection
import h2.errors
import h2.events
import h2.exceptions

HUGE_BODY_BYTES = 100 * 1024 * 1024
PIECE_BYTES = 1000
TRICKLE_EVERY = 0.1


PERIOD = 65521
ONE_PERIOD = bytes(ord('a') + i % 26 for i in range(PERIOD))


def body_slice(offset, size):
    """Bytes `offset`...`offset + size` of every body this server makes: the
    byte at i is 'a' + (i % 65521) % 26, so a piece lost, doubled or moved
    shows."""
    out = bytearray()
    while size > 0:
        start = offset % PERIOD
        take = min(size, PERIOD - start)
        out += ONE_PERIOD[start:start + take]
        offset += take
        size -= take
    return bytes(out)


class Stats:
    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()
        self.values = {
            'connections': 0,
            'protocols': [],
            'refusedConnections': 0,
            'requests': 0,
            'lastPath': '',
            'lastBodyBytes': 0,
            'lastFileBytes': -1,
            'lastFileSha256': '',
            'multipartOk': False,
            'hugeSent': 0,
            'hugeEnded': False,
            'clientResets': 0,
        }
        self.firsts = set()
        self.write()

    def first_time(self, name):
        """True only the first time it is asked about `name`."""
        with self.lock:
            first = name not in self.firsts
            self.firsts.add(name)
            return first

    def happened(self, name):
        """Whether `name` was asked about with first_time()."""
        with self.lock:
            return name in self.firsts

    def update(self, **changes):
        with self.lock:
            self.values.update(changes)
            self.write()

    def add(self, name, amount=1):
        with self.lock:
            self.values[name] += amount
            self.write()

    def append(self, name, value):
        with self.lock:
            self.values[name].append(value)
            self.write()

    def write(self):
        partial = self.path + '.partial'
        with open(partial, 'w', encoding='utf-8') as out:
            json.dump(self.values, out)
        os.replace(partial, self.path)


def read_form(content_type, body):
    """(file bytes or None, whether the body is a whole form)."""
    match = re.search(r'boundary="?([^";]+)"?', content_type)
    if not content_type.startswith('multipart/form-data') or not match:
        return None, False
    boundary = b'--' + match.group(1).encode()
    if not body.startswith(boundary) or not body.rstrip(b'\r\n').endswith(boundary + b'--'):
        return None, False
    file_bytes = None
    for piece in body.split(boundary)[1:-1]:
        if not piece.startswith(b'\r\n') or not piece.endswith(b'\r\n'):
            return None, False
        head, separator, content = piece[2:-2].partition(b'\r\n\r\n')
        if not separator:
            return None, False
        if re.search(rb'(?i)content-disposition: *form-data;.*\bname="file"', head):
            file_bytes = content
    return file_bytes, file_bytes is not None


class Stream:
    def __init__(self, stream_id, headers):
        self.id = stream_id
        self.headers = headers
        self.body = bytearray()
        self.behaviour = ''
        self.left = 0       # body bytes still to send (huge, big)
        self.offset = 0
        self.next_byte = 0.0  # trickle: when the next byte goes
        self.huge = False


class Connection:
    def __init__(self, sock, stats):
        self.sock = sock
        self.stats = stats
        self.h2 = h2.connection.H2Connection(h2.config.H2Configuration(client_side=False, header_encoding='utf-8'))
        self.streams = {}
        self.closing_requests = 0
        self.held_requests = 0
        self.unread_requests = 0
        self.last_answered = 0
        self.closing = False

    def flush(self):
        data = self.h2.data_to_send()
        if data:
            self.sock.sendall(data)

    def run(self):
        self.h2.initiate_connection()
        self.flush()
        while True:
            busy = self.pump()
            self.flush()
            timeout = 0 if busy else self.wait_time()
            readable, _, _ = select.select([self.sock], [], [], timeout)
            if not readable and not self.sock.pending():
                continue
            data = self.sock.recv(65536)
            if not data:
                return
            try:
                events = self.h2.receive_data(data)
            except h2.exceptions.ProtocolError:
                self.flush()
                return
            for event in events:
                if self.closing:
                    break
                self.handle(event)
            self.flush()
            if self.closing:
                self.close_gracefully()
                return

    def close_gracefully(self):
        """Ends the connection from this side and reads what still comes, so
        the kernel closes it in order rather than resetting it."""
        self.sock.shutdown(socket.SHUT_WR)
        end = time.monotonic() + 10
        while time.monotonic() < end:
            readable, _, _ = select.select([self.sock], [], [], 1.0)
            if readable and not self.sock.recv(65536):
                return

    def wait_time(self):
        waits = [max(0.0, s.next_byte - time.monotonic()) for s in self.streams.values() if s.behaviour == 'trickle']
        return min(waits) if waits else 1.0

    def handle(self, event):
        if isinstance(event, h2.events.RequestReceived):
            self.streams[event.stream_id] = Stream(event.stream_id, dict(event.headers))
            if dict(event.headers).get(':path', '').startswith('/dropunread/'):
                self.unread_requests += 1
                self.closing = self.closing or self.unread_requests == 2
        elif isinstance(event, h2.events.DataReceived):
            stream = self.streams.get(event.stream_id)
            if stream is not None:
                stream.body += event.data
            if self.closing:
                pass
            elif stream is None or not stream.headers.get(':path', '').startswith('/noread/'):
                self.h2.acknowledge_received_data(event.flow_controlled_length, event.stream_id)
        elif isinstance(event, h2.events.StreamEnded):
            stream = self.streams.get(event.stream_id)
            if stream is not None:
                self.answer(stream)
        elif isinstance(event, h2.events.StreamReset):
            stream = self.streams.pop(event.stream_id, None)
            self.stats.add('clientResets')
            if stream is not None and stream.huge:
                self.stats.update(hugeEnded=True)

    def answer(self, stream):
        path = stream.headers.get(':path', '')
        method = stream.headers.get(':method', '')
        self.stats.add('requests')
        self.stats.update(lastPath=path, lastBodyBytes=len(stream.body))
        first = path.split('/')[1] if path.count('/') >= 1 else ''
        huge = re.fullmatch(r'huge(\d{3})', first)
        big = re.fullmatch(r'big(\d+)', first)
        if first in ('closesecond', 'dropsecond', 'refusesecond'):
            self.closing_requests += 1
        if first == 'early':
            self.h2.send_headers(stream.id, [(':status', '103'), ('link', '</style.css>; rel=preload')])
        if first == 'refusefirst' and self.stats.first_time(first):
            self.h2.reset_stream(stream.id, error_code=h2.errors.ErrorCodes.REFUSED_STREAM)
            self.streams.pop(stream.id, None)
        elif first == 'refusesecond' and self.closing_requests == 2:
            self.h2.reset_stream(stream.id, error_code=h2.errors.ErrorCodes.REFUSED_STREAM)
            self.streams.pop(stream.id, None)
        elif first == 'closesecond' and self.closing_requests == 2:
            self.h2.close_connection(error_code=h2.errors.ErrorCodes.NO_ERROR, last_stream_id=self.last_answered)
            self.closing = True
        elif first == 'dropsecond' and self.closing_requests == 2:
            self.closing = True
        elif first == 'goawaytwo' and not self.stats.happened(first):
            self.held_requests += 1
            if self.held_requests == 2:
                self.stats.first_time(first)
                self.h2.close_connection(error_code=h2.errors.ErrorCodes.NO_ERROR,
                                         last_stream_id=self.last_answered)
                self.closing = True
        elif huge:
            stream.behaviour = 'send'
            stream.huge = True
            stream.left = HUGE_BODY_BYTES
            self.stats.update(hugeSent=0, hugeEnded=False)
            self.h2.send_headers(stream.id, [(':status', huge.group(1)), ('content-type', 'application/json'),
                                             ('content-length', str(HUGE_BODY_BYTES))])
        elif big:
            stream.behaviour = 'send'
            stream.left = int(big.group(1))
            self.h2.send_headers(stream.id, [(':status', '200'), ('content-type', 'application/octet-stream'),
                                             ('content-length', str(stream.left))])
        elif first in ('reset', 'stallbody', 'short'):
            stream.behaviour = first
            self.h2.send_headers(stream.id, [(':status', '200'), ('content-type', 'text/plain'),
                                             ('content-length', str(100 * PIECE_BYTES))])
            self.h2.send_data(stream.id, body_slice(0, PIECE_BYTES), end_stream=first == 'short')
            if first == 'short':
                self.streams.pop(stream.id, None)
            elif first == 'reset':
                self.flush()
                self.h2.reset_stream(stream.id, error_code=h2.errors.ErrorCodes.INTERNAL_ERROR)
                self.streams.pop(stream.id, None)
        elif first == 'redirect':
            target = urllib.parse.parse_qs(urllib.parse.urlsplit(path).query).get('to', [''])[0]
            self.last_answered = stream.id
            self.h2.send_headers(stream.id, [(':status', '302'), ('location', target), ('content-length', '0')],
                                 end_stream=True)
            self.streams.pop(stream.id, None)
        elif first == 'resethead':
            self.h2.reset_stream(stream.id, error_code=h2.errors.ErrorCodes.INTERNAL_ERROR)
            self.streams.pop(stream.id, None)
        elif first == 'stall':
            stream.behaviour = 'stall'
        elif first == 'trickle':
            stream.behaviour = 'trickle'
            stream.next_byte = time.monotonic()
            self.h2.send_headers(stream.id, [(':status', '200'), ('content-type', 'text/plain')])
        elif first == 'trailers':
            body = b'{"object":"list","data":[]}'
            self.h2.send_headers(stream.id, [(':status', '200'), ('content-type', 'application/json')])
            self.h2.send_data(stream.id, body)
            self.h2.send_headers(stream.id, [('content-type', 'text/html'), ('x-checksum', '1')], end_stream=True)
            self.streams.pop(stream.id, None)
        elif method == 'POST':
            file_bytes, whole = read_form(stream.headers.get('content-type', ''), bytes(stream.body))
            self.stats.update(multipartOk=whole, lastFileBytes=-1 if file_bytes is None else len(file_bytes),
                              lastFileSha256='' if file_bytes is None else hashlib.sha256(file_bytes).hexdigest())
            self.send_whole(stream, 'text/plain', b'the transcript\n')
        else:
            self.send_whole(stream, 'application/json', b'{"object":"list","data":[]}')

    def send_whole(self, stream, content_type, body):
        self.last_answered = stream.id
        self.h2.send_headers(stream.id, [(':status', '200'), ('content-type', content_type),
                                         ('content-length', str(len(body))), ('X-Request-Id', 'req-%d' % stream.id)])
        self.h2.send_data(stream.id, body, end_stream=True)
        self.streams.pop(stream.id, None)

    def pump(self):
        """Sends what the streams have to send now; True when more can go at once."""
        busy = False
        for stream in list(self.streams.values()):
            if stream.behaviour == 'send':
                busy = self.send_some(stream) or busy
            elif stream.behaviour == 'trickle' and time.monotonic() >= stream.next_byte:
                stream.next_byte = time.monotonic() + TRICKLE_EVERY
                self.h2.send_data(stream.id, b'x')
        return busy

    def send_some(self, stream):
        window = min(self.h2.local_flow_control_window(stream.id), self.h2.max_outbound_frame_size, stream.left)
        if window <= 0:
            return False
        last = window == stream.left
        self.h2.send_data(stream.id, body_slice(stream.offset, window), end_stream=last)
        self.flush()
        stream.offset += window
        stream.left -= window
        if stream.huge:
            self.stats.update(hugeSent=stream.offset, hugeEnded=last)
        if last:
            self.streams.pop(stream.id, None)
        return not last


def serve(raw, context, stats):
    try:
        sock = context.wrap_socket(raw, server_side=True)
    except (ssl.SSLError, OSError):
        raw.close()
        return
    huge_streams = {}
    try:
        if sock.selected_alpn_protocol() != 'h2':
            stats.add('refusedConnections')
            return
        stats.add('connections')
        stats.append('protocols', sock.selected_alpn_protocol())
        connection = Connection(sock, stats)
        huge_streams = connection.streams
        connection.run()
    except (OSError, ssl.SSLError, h2.exceptions.ProtocolError):
        pass
    finally:
        if any(s.huge for s in huge_streams.values() if isinstance(s, Stream)):
            stats.update(hugeEnded=True)
        sock.close()


def exit_with_parent():
    """Ends the server when the test that started it goes: its end of our
    standard input closes then, however it ended."""
    while sys.stdin.buffer.read(4096):
        pass
    os._exit(0)


def main():
    cert, key, stats_path = sys.argv[1:4]
    threading.Thread(target=exit_with_parent, daemon=True).start()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    context.set_alpn_protocols(['h2'])
    stats = Stats(stats_path)
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    # Little left in kernel buffers: what is counted as sent is close to
    # what the client took.
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 16 * 1024)
    listener.bind(('127.0.0.1', 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    while True:
        raw, _ = listener.accept()
        raw.settimeout(60)
        threading.Thread(target=serve, args=(raw, context, stats), daemon=True).start()


if __name__ == '__main__':
    main()
