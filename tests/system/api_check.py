#!/usr/bin/python3
"""The station's network interface from outside, as a script or a browser meets it.

Usage: api_check.py PORT STATION_FOLDER
Prints one line per check and exits 1 at the first that fails.
"""
import asyncio
import base64
import json
import re
import sys
import urllib.error
import urllib.request

import websockets

PORT = int(sys.argv[1])
FOLDER = sys.argv[2]
URL = f"ws://127.0.0.1:{PORT}/api"


def token(name):
    with open(f"{FOLDER}/api-{name}.token") as f:
        return f.read().strip()


def check(ok, what):
    if not ok:
        print(f"FAIL: {what}")
        sys.exit(1)
    print(f"ok: {what}")


async def refused(url):
    """The close code of a connection the station should refuse, or None if it greeted."""
    try:
        async with websockets.connect(url) as ws:
            message = await asyncio.wait_for(ws.recv(), 10)
            return None if message else "empty"
    except websockets.exceptions.ConnectionClosed as closed:
        return (closed.rcvd.code if closed.rcvd else None, closed.rcvd.reason if closed.rcvd else "")


# Events that came while a command waited for its result, oldest first.
pending = []


async def command(ws, request):
    """Sends one command and returns its result, keeping the events that came before."""
    await ws.send(json.dumps(request))
    while True:
        event = json.loads(await asyncio.wait_for(ws.recv(), 30))
        if event["type"] == "result" and event.get("id") == request["id"]:
            return event
        pending.append(event)


async def events(ws):
    """The kept events, then the ones that come."""
    while pending:
        yield pending.pop(0)
    async for message in ws:
        yield json.loads(message)


async def main():
    # The console page, from the program itself.
    with urllib.request.urlopen(f"http://127.0.0.1:{PORT}/") as page:
        check(page.status == 200 and page.headers["Content-Type"].startswith("text/html"),
              "the console page is served at /")
    try:
        urllib.request.urlopen(f"http://127.0.0.1:{PORT}/../api-operate.token")
        check(False, "a path out of the console is refused")
    except urllib.error.HTTPError as e:
        check(e.code == 404, "a path out of the console is refused")

    # A wrong token and no token: closed with no word of why.
    for url in (f"{URL}?token={'0' * 64}", URL):
        check(await refused(url) == (1008, ""), f"refused without detail: {url.split('?')[-1][:12]}")

    # Watching: greeted, but nothing that transmits.
    async with websockets.connect(f"{URL}?token={token('watch')}") as ws:
        hello = json.loads(await ws.recv())
        check(hello["type"] == "hello" and hello["access"] == "watch", "the watch token is greeted")
        result = await command(ws, {"type": "send", "id": 7, "text": "Q0BOT?"})
        check(result == {"type": "result", "id": 7, "ok": False, "error": "not allowed"},
              "the watch token cannot send")

    async with websockets.connect(f"{URL}?token={token('operate')}") as ws:
        hello = json.loads(await ws.recv())
        check(hello["access"] == "operate" and hello["call"] == "Q1AAA", "the operate token is greeted")
        # Malformed input is answered and the connection stays.
        await ws.send("{not json")
        while (error := json.loads(await asyncio.wait_for(ws.recv(), 30)))["type"] != "result":
            pass
        check(error["id"] is None and not error["ok"], "malformed JSON is answered")

        # Shared files: stored, listed, fetched; a name that climbs out is refused.
        result = await command(ws, {"type": "store", "id": 1, "name": "note.txt", "content": "meet at 5"})
        check(result["ok"], "a file is stored in Shared")
        result = await command(ws, {"type": "files", "id": 2})
        check({"name": "note.txt", "size": 9} in result["files"], "the file is listed")
        result = await command(ws, {"type": "fetch", "id": 3, "name": "note.txt"})
        check(result["content"] == "meet at 5", "the file is fetched")
        result = await command(ws, {"type": "fetch", "id": 4, "name": "../DALMIREv042_setup.txt"})
        check(not result["ok"], "a name out of Shared is refused")
        # The station's own listings and telemetry are not a client's to replace.
        for name in ("Data.txt", "Short.Q1AAA", "Long."):
            result = await command(ws, {"type": "store", "id": 11, "name": name, "content": "x"})
            check(result.get("error") == "the station keeps that file", f"{name} is the station's own")

        # The waterfall: rows of the band the window shows, one byte a bin.
        while (row := json.loads(await asyncio.wait_for(ws.recv(), 30)))["type"] != "spectrum":
            pass
        levels = base64.b64decode(row["levels"])
        check(len(levels) == 345 and row["step_hz"] == 2.9296875 and row["palette"] == "blue"
              and 0 < row["first_hz"] < 3000, f"a waterfall row: {len(levels)} bins from {row['first_hz']} Hz")

        # A query on the air: sent as typed, the robot's answer in the receive events, the robot
        # in the heard list, the link state through transmit and back.
        # A frame's own marks cannot be slipped into a line.
        for text, error in (("Q0BOT?\bx", "control characters cannot be sent"),
                            ("Q0BOT?\nQ0BOT$", "one line at a time")):
            result = await command(ws, {"type": "send", "id": 6, "text": text})
            check(result.get("error") == error, f"refused: {text!r}")
        pending.clear()
        result = await command(ws, {"type": "send", "id": 5, "text": "Q0BOT?"})
        check(result["ok"], "the operate token sends")
        received, states, heard, frames, notes = "", [], [], [], []

        async def answer():
            nonlocal received
            async for event in events(ws):
                if event["type"] == "rx":
                    received += event["text"]
                elif event["type"] == "state":
                    states.append(event["state"])
                elif event["type"] == "heard":
                    heard.append(event["calls"])
                elif event["type"] == "note":
                    notes.append(event)
                elif event["type"] == "frame":
                    frames.append(event)
                    if event["from"] == "Q0BOT":
                        return

        await asyncio.wait_for(answer(), 90)
        print(json.dumps(frames))
        own = [f for f in frames if f["from"] == "Q1AAA"]
        reply = frames[-1]
        check(re.fullmatch(r"Q1AAA snr=-?[0-9]+dB *", reply["text"]) is not None, f"the answer's frame: {reply}")
        check(isinstance(reply["snr"], int) and re.fullmatch(r"[0-9-]{10}T[0-9:]{8}Z", reply["time"]) is not None,
              "the frame carries its S/N and time")
        check(re.search(r"\nQ0BOT:snr=-?[0-9]+dB", received) is not None, f"the answer as received text: {received!r}")
        check(states[:1] == ["transmit"] and "receive" in states, f"the link state went {states}")
        check(any("Q0BOT" in calls for calls in heard), "Q0BOT joined the heard list")
        # What the station tells its operator goes out too: here its own line on the query.
        check(any(re.fullmatch(r"network client 127\.0\.0\.1:[0-9]+ sent: Q0BOT\?", n["text"])
                  and "caption" not in n for n in notes), f"the station's notes: {notes}")
        result = await command(ws, {"type": "heard", "id": 12})
        entry = [s for s in result["stations"] if s["call"] == "Q0BOT"]
        check(entry == [{"call": "Q0BOT", "snr": reply["snr"], "time": reply["time"]}],
              f"the heard list has Q0BOT's last S/N and time: {result['stations']}")

        # The logs: this run's message log has what the client sent, with its address.
        result = await command(ws, {"type": "log", "id": 13, "name": "message"})
        check(result["ok"] and re.search(r"network client 127\.0\.0\.1:[0-9]+ sent: Q0BOT\?", result["content"])
              is not None, "the message log is read")
        result = await command(ws, {"type": "log", "id": 14, "name": "heard"})
        check(result["ok"] and result["name"] == "heard", "the heard log is read")
        result = await command(ws, {"type": "log", "id": 15, "name": "DALMIREv042_setup.txt"})
        check(result.get("error") == "the logs are message and heard", "no other file is a log")


asyncio.run(main())
