#!/usr/bin/python3
"""A client of the station window's network interface: greeted with the window's call, a
query sent and answered on the practice band, the window's receive pane text as events.

Usage: window_api_check.py PORT STATION_FOLDER
"""
import asyncio
import json
import re
import sys

import websockets

PORT, FOLDER = int(sys.argv[1]), sys.argv[2]


def check(ok, what):
    if not ok:
        print(f"FAIL: {what}")
        sys.exit(1)
    print(f"ok: {what}")


async def main():
    with open(f"{FOLDER}/api-operate.token") as f:
        token = f.read().strip()
    async with websockets.connect(f"ws://127.0.0.1:{PORT}/api?token={token}") as ws:
        hello = json.loads(await ws.recv())
        check(hello["type"] == "hello" and hello["call"] == "Q1AAA", f"greeted: {hello}")
        await ws.send(json.dumps({"type": "send", "id": 1, "text": "Q0BOT?"}))
        received, result, answer = "", None, None

        async def until_answer():
            nonlocal received, result, answer
            async for message in ws:
                event = json.loads(message)
                if event["type"] == "result" and event["id"] == 1:
                    result = event
                elif event["type"] == "rx":
                    received += event["text"]
                elif event["type"] == "frame" and event["from"] == "Q0BOT":
                    answer = event
                    return

        await asyncio.wait_for(until_answer(), 90)
        check(result == {"type": "result", "id": 1, "ok": True}, f"the line was taken: {result}")
        # The window copies with the standard receiver, which drops a character pair of an
        # answer now and then (tests/modem/fixtures/answer-missing-two-characters.wav); what
        # is checked here is the way through the window, not the copy.
        check(re.fullmatch(r"Q1AAA sn(r=)?-?[0-9]+dB *", answer["text"]) is not None,
              f"the answer's frame: {answer}")
        check(re.search(r"\nQ0BOT:sn(r=)?-?[0-9]+dB", received) is not None,
              f"the answer as the receive pane shows it: {received!r}")


asyncio.run(main())
