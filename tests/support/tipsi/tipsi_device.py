#!/usr/bin/python3
"""A TIPSI printer for manual runs: listens on ADDRESS:9300, prints every datagram, and
answers each complete host command with the command's data reversed (or with --data), in
printer-response datagrams of at most --chunk data bytes, printing the acknowledgements it
gets. Loopback addresses only, e.g. ./tipsi_device.py 127.0.0.2."""

import argparse
import socket
import struct


def response_datagrams(transaction_id, command_or_lu, data, chunk, flags):
    pieces = [data[i:i + chunk] for i in range(0, len(data), chunk)] or [b""]
    for sequence, piece in enumerate(pieces):
        last = sequence == len(pieces) - 1
        packet_flags = (flags & ~0x20) | (0 if last else 0x20)
        header = struct.pack(">BBBBhHi", 0x01, 0x01, 0x40, 0x31, 100 + sequence, sequence,
                             transaction_id)
        yield header + struct.pack(">BHBB", 0xA5, len(piece) + 2, packet_flags,
                                   command_or_lu) + piece


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("address", help="loopback address to listen on, e.g. 127.0.0.2")
    parser.add_argument("--port", type=int, default=9300)
    parser.add_argument("--data", help="answer with these hex bytes instead of the echo")
    parser.add_argument("--chunk", type=int, default=507)
    parser.add_argument("--flags", type=lambda v: int(v, 0), default=0x40)
    args = parser.parse_args()
    if not args.address.startswith("127."):
        parser.error("only loopback addresses")
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind((args.address, args.port))
    partial = {}
    print(f"listening on {args.address}:{args.port}")
    while True:
        datagram, source = sock.recvfrom(65536)
        print(f"{source[0]}:{source[1]} -> {datagram.hex()}")
        if len(datagram) >= 6 and datagram[:3] == b"\x01\x03\x40":
            print("  acknowledgement of packet", struct.unpack(">h", datagram[4:6])[0])
            continue
        if len(datagram) < 13 or datagram[:3] != b"\x01\x00\x40" or datagram[8] != 0xA5:
            print("  not a host command")
            continue
        transaction_id = struct.unpack(">i", datagram[4:8])[0]
        length, flags, command_or_lu = struct.unpack(">HBB", datagram[9:13])
        key = (source, transaction_id)
        partial[key] = partial.get(key, b"") + datagram[13:13 + max(length - 2, 0)]
        if flags & 0x20:
            continue
        data = partial.pop(key)
        print(f"  command {command_or_lu:#04x} transaction {transaction_id}: {data.hex()}")
        answer = bytes.fromhex(args.data) if args.data is not None else data[::-1]
        for out in response_datagrams(transaction_id, command_or_lu, answer, args.chunk,
                                      args.flags):
            sock.sendto(out, source)


if __name__ == "__main__":
    main()
