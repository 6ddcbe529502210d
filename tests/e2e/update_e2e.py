#!/usr/bin/env python3
"""The program updates itself, end to end, on a private display (run through
scripts/with-display, which gives a temporary HOME):

  - a package made by scripts/package from the build is unpacked under HOME
    and started from there by WebKitWebDriver, with the test switch pointing
    the updater at a local HTTPS server (its own certificate, a key pair
    made by the minisign tool);
  - the page invokes check_for_update, which offers 99.0.0, then
    install_pending_update;
  - the program ends through its normal exit (the drain line is logged) and
    starts again from the new folder: same path, new files, nothing left
    beside it.

    update_e2e.py PROGRAM [SCREENSHOT.png]
"""
import base64
import io
import json
import os
import pathlib
import signal
import subprocess
import sys
import tarfile
import time
import urllib.request

sys.dont_write_bytecode = True  # the helpers imported below leave no cache in the tree
HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(HERE))
from harness import BUNDLE, check, failures, free_port, request, wait_for  # noqa: E402

DRAIN = "persister: drained pending writes on exit"
STARTED = "tray: setup_tray completed successfully"


def run(*argv):
    subprocess.run([str(a) for a in argv], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def children(pid):
    out = []
    for stat in pathlib.Path("/proc").glob("[0-9]*/stat"):
        try:
            fields = stat.read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            out.append(int(stat.parent.name))
    return out


def driver_ready(base):
    try:
        urllib.request.urlopen(base + "/status", timeout=1)
        return True
    except OSError:
        return False


def offered_package(made, offered, version):
    """The same package with package.json naming `version`."""
    with tarfile.open(made) as src, tarfile.open(offered, "w:gz") as dst:
        for member in src.getmembers():
            data = src.extractfile(member).read() if member.isfile() else None
            if member.name.endswith("/package.json"):
                info = json.loads(data)
                info["version"] = version
                data = (json.dumps(info) + "\n").encode()
                member.size = len(data)
            dst.addfile(member, io.BytesIO(data) if data is not None else None)


def invoke_async(base, s, command):
    script = """
        const done = arguments[arguments.length - 1];
        window.webkit.messageHandlers.pebblecove
          .postMessage(JSON.stringify({cmd: arguments[0], args: {}})).then(done, (e) => done(String(e)));"""
    return json.loads(request(base, "POST", s + "/execute/async", {"script": script, "args": [command]})["value"])


def main():
    program = pathlib.Path(sys.argv[1]).resolve()
    shot = sys.argv[2] if len(sys.argv) > 2 else None
    home = pathlib.Path(os.environ["HOME"])
    log_file = pathlib.Path(os.environ["XDG_STATE_HOME"]) / BUNDLE / "pebblecove.log"
    work = home / "update-e2e"
    served = work / "server"
    served.mkdir(parents=True)
    apps = home / "Applications"

    made = subprocess.run([ROOT / "scripts" / "package", program.parent, work / "package"], check=True,
                          capture_output=True, text=True).stdout.split()[-1]
    with tarfile.open(made) as t:
        t.extractall(apps)
    folder = apps / pathlib.Path(made).name.removesuffix(".tar.gz")
    installed = folder / "bin" / "pebblecove"
    first_inode = installed.stat().st_ino
    check(f"installed copy unpacked at {folder}", installed.is_file())

    offered = served / "update.tar.gz"
    offered_package(made, offered, "99.0.0")
    run("minisign", "-G", "-W", "-p", work / "key.pub", "-s", work / "key.sec")
    run("minisign", "-S", "-s", work / "key.sec", "-m", offered, "-t", "PebbleCove 99.0.0")
    run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
        "-keyout", served / "key.pem", "-out", served / "cert.pem", "-days", "2", "-subj", "/CN=127.0.0.1",
        "-addext", "subjectAltName=IP:127.0.0.1", "-batch")
    server = subprocess.Popen(["python3", str(ROOT / "tests" / "support" / "https_server.py"), str(served)])
    driver = None
    program_pid = None
    try:
        port = wait_for(lambda: (served / "port").exists() and (served / "port").read_text(), 10, 0.02)
        origin = f"https://127.0.0.1:{port}"
        b64 = lambda p: base64.b64encode(pathlib.Path(p).read_bytes()).decode()
        manifest = {"version": "99.0.0", "notes": "End to end", "pub_date": "2025-03-04T09:05:00Z",
                    "url": origin + "/update.tar.gz", "signature": b64(str(offered) + ".minisig")}
        (served / "routes.json").write_text(json.dumps({
            f"/api/updates/stable/linux/{os.uname().machine}/latest.json": {"body": json.dumps(manifest)},
            "/update.tar.gz": {"file": str(offered)}}))
        seams = work / "updater-test.json"
        seams.write_text(json.dumps({"origins": [origin, origin], "caFile": str(served / "cert.pem"),
                                     "pubkey": b64(work / "key.pub")}))

        wd_port = free_port()
        driver = subprocess.Popen(["WebKitWebDriver", f"--port={wd_port}"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        base = f"http://127.0.0.1:{wd_port}"
        wait_for(lambda: driver_ready(base), 10, 0.05)
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {
            "binary": str(installed), "args": ["--automation", f"--updater-test={seams}"]}}}}
        s = "/session/" + request(base, "POST", "/session", caps)["value"]["sessionId"]
        program_pid = wait_for(lambda: (children(driver.pid) or [None])[0], 10)
        view = wait_for(lambda: request(base, "POST", s + "/execute/sync", {
            "script": "const e = document.querySelector('[data-view]'); return e && e.dataset.view;",
            "args": []})["value"], 20)
        check(f"the settings page runs in the installed copy ({view})", view == "settings")

        found = invoke_async(base, s, "check_for_update")
        check(f"check_for_update offers 99.0.0: {found}", found.get("ok") and found["value"] == {
            "available": True, "version": "99.0.0", "date": "2025-03-04 9:05:00.0 +00:00:00", "notes": "End to end"})

        # The install ends the program: start it and do not wait for an answer.
        request(base, "POST", s + "/execute/sync", {"script": """
            window.webkit.messageHandlers.pebblecove
              .postMessage(JSON.stringify({cmd: 'install_pending_update', args: {}}));
            return true;""", "args": []})

        def lines():
            return log_file.read_text().splitlines() if log_file.exists() else []

        def restarted():
            l = lines()
            drained = [i for i, line in enumerate(l) if line.endswith(DRAIN)]
            return drained and any(STARTED in line for line in l[drained[0]:])

        check("the log has the drain line, then a new start", bool(wait_for(restarted, 90, 0.2)))
        exe = os.readlink(f"/proc/{program_pid}/exe") if program_pid else ""
        check(f"the program runs again from {installed} (now {exe})", exe == str(installed))
        check("…and it is the new file", os.stat(f"/proc/{program_pid}/exe").st_ino == installed.stat().st_ino
              and installed.stat().st_ino != first_inode)
        info = json.loads((folder / "package.json").read_text())
        check(f"the folder holds the new package {info}", info["version"] == "99.0.0")
        left = sorted(p.name for p in apps.iterdir())
        check(f"nothing left beside it: {left}", left == [folder.name])
        seen = [json.loads(l) for l in (served / "requests.jsonl").read_text().splitlines()]
        check("the download asked for the package with the channel header",
              any(r["path"] == "/update.tar.gz" and r["headers"].get("X-PebbleCove-Channel") == "stable"
                  for r in seen))
        if shot:
            time.sleep(1.0)
            subprocess.run(["import", "-window", "root", shot], check=False)
    finally:
        if program_pid:
            try:
                os.kill(program_pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        if driver:
            driver.terminate()
            driver.wait(timeout=10)
        server.terminate()
        server.wait(timeout=10)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
