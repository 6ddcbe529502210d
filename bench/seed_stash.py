#!/usr/bin/env python3
"""Writes a stash file of COUNT items as the program saves it, the items of
bench_stash_change: every other one a 1,500-character text preview, the rest
a PNG thumbnail's data URL (7,000 random bytes), staged in the last hours
(none expires at the first sweep). With STAGING, each item's
staged copy is made there (a small file in a folder of its own), so the
program finds them present.

    seed_stash.py COUNT OUT_FILE [STAGING]
"""
import base64
import json
import os
import random
import sys
import time
import uuid


def items(count, staging):
    rng = random.Random(33)
    thumbnail = "data:image/png;base64," + base64.b64encode(bytes(rng.getrandbits(8) for _ in range(7000))).decode()
    text = ""
    while len(text) < 1500:
        text += f"Line {len(text)} of a \"note\" with caf\u00e9\tand digits 3.25e7\n"
    text = text[:1500]
    out = []
    now = int(time.time())
    for i in range(count):
        name = f"item {i}" + (".png" if i % 2 else ".txt")
        item_id = str(uuid.UUID(int=rng.getrandbits(128), version=4))
        staged = None
        if staging:
            folder = os.path.join(staging, str(uuid.UUID(int=rng.getrandbits(128), version=4)))
            os.makedirs(folder, mode=0o700, exist_ok=True)
            staged = os.path.join(folder, name)
            with open(staged, "w") as f:
                f.write("x")
        out.append({"id": item_id, "kind": "image" if i % 2 else "text", "name": name, "sizeBytes": 1000 + i * 37,
                    "path": "/home/user/Documents/stash/" + name, "stagedPath": staged,
                    "preview": thumbnail if i % 2 else text, "mimeType": "image/png" if i % 2 else "text/plain",
                    "selected": False, "stagedAt": now - i, "missing": False})
    return out


def main():
    count, out = int(sys.argv[1]), sys.argv[2]
    staging = sys.argv[3] if len(sys.argv) > 3 else None
    os.makedirs(os.path.dirname(os.path.abspath(out)), mode=0o700, exist_ok=True)
    with open(out, "w") as f:
        json.dump({"payload": {"data": items(count, staging), "schemaVersion": 1}}, f, indent=2, sort_keys=True,
                  ensure_ascii=False)


if __name__ == "__main__":
    main()
