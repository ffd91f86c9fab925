#!/usr/bin/python3
"""Asks a station on the air through a running DALMIRE station and prints the answer.

    dalmire_ask.py Q0BOT snr
    dalmire_ask.py --url ws://127.0.0.1:8073/api --token-file ~/station/api-operate.token Q2BBB version

Needs Debian's python3-websockets. The station runs with --api 127.0.0.1:8073; the operate
token is in api-operate.token in its folder. The answer is the next frame from the asked call
addressed to this station, shown as the receive pane shows it; the script waits up to --wait seconds for it (a query and its answer
take about 20 s at 6 baud).
"""
import argparse
import asyncio
import json
import os
import sys

import websockets


async def ask(url, token, call, command, text, wait):
    async with websockets.connect(f"{url}?token={token}") as ws:
        hello = json.loads(await ws.recv())
        if hello.get("type") != "hello":
            raise SystemExit(f"the station did not greet: {hello}")
        request = {"type": "ask", "id": 1, "call": call, "command": command}
        if text:
            request["text"] = text
        await ws.send(json.dumps(request))
        own = hello["call"]

        async def answer():
            async for message in ws:
                event = json.loads(message)
                if event["type"] == "result" and event["id"] == 1 and not event["ok"]:
                    raise SystemExit(f"refused: {event['error']}")
                # The answer: a frame from the call asked, addressed to this station.
                if event["type"] == "frame" and event["from"] == call:
                    text = event["text"]
                    if text.startswith(own + " "):
                        return f"{call}:{text[len(own) + 1:].rstrip()}"

        return await asyncio.wait_for(answer(), wait)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("call", help="the station to ask, such as Q0BOT")
    parser.add_argument("command", help="snr, heard, location, message, version, squelch, ...")
    parser.add_argument("text", nargs="?", default="", help="what follows the command, if it takes text")
    parser.add_argument("--url", default="ws://127.0.0.1:8073/api")
    parser.add_argument("--token-file", default="api-operate.token")
    parser.add_argument("--wait", type=float, default=90)
    args = parser.parse_args()
    with open(os.path.expanduser(args.token_file)) as f:
        token = f.read().strip()
    try:
        print(asyncio.run(ask(args.url, token, args.call, args.command, args.text, args.wait)))
    except asyncio.TimeoutError:
        sys.exit(f"no answer from {args.call} within {args.wait:g} s")


if __name__ == "__main__":
    main()
