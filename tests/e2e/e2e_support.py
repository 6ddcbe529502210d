"""What the end-to-end scripts share: checks that print and collect their
failures, polling with a deadline, the stored files' envelope, and the
program's error output after a failed run."""
import json
import time

BUNDLE = "com.pebblecove.desktop"
failures = []


def check(what, ok):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def wait_for(pred, timeout, step=0.01):
    deadline = time.time() + timeout
    while time.time() < deadline:
        v = pred()
        if v:
            return v
        time.sleep(step)
    return pred()


def envelope(data):
    return json.dumps({"payload": {"data": data, "schemaVersion": 1}}, indent=2)


def print_stderr_if_failed(proc):
    err = proc.stderr.read() if proc.stderr else ""
    if failures and err:
        print("--- program stderr\n" + err[-4000:])
