"""A second WebSocket implementation for interoperation tests: Python's websockets.

Listens on 127.0.0.1 on a free port and prints "port N" first. For every connection it prints
"path P", greets with one text and one binary message, then echoes: text as "echo:" + text,
binary reversed. The text "close please" makes it close with 4002 "python closes". It pings
every 50 ms and drops a client that does not answer within a second. When a connection ends it
prints "closed CODE REASON" with the client's close frame (1006 without one).
"""
import asyncio
import sys

import websockets


def say(line):
    print(line, flush=True)


async def handler(ws, path=None):
    say("path " + (path if path is not None else ws.path))
    await ws.send("hello from python")
    await ws.send(bytes(range(256)))
    try:
        async for message in ws:
            if isinstance(message, str):
                if message == "close please":
                    await ws.close(code=4002, reason="python closes")
                    break
                await ws.send("echo:" + message)
            else:
                await ws.send(message[::-1])
    except websockets.ConnectionClosed:
        pass
    await ws.wait_closed()
    code = ws.close_code if ws.close_code is not None else 1006
    say("closed %d %s" % (code, ws.close_reason or ""))


async def main():
    async with websockets.serve(handler, "127.0.0.1", 0, ping_interval=0.05, ping_timeout=1,
                                max_size=None) as server:
        say("port %d" % server.sockets[0].getsockname()[1])
        await asyncio.Future()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
