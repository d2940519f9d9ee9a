#!/usr/bin/env python3
"""What the standalone app costs with its window open: idle, then with a latched chord and phrase.

Starts the app on an X server and a JACK server of its own (dummy driver, 48 kHz, 256 frames, no
realtime scheduling), with a fresh home folder, lets it settle, then reads every thread's CPU time
and its count of voluntary context switches (each one a sleep, so a wake-up after it) from /proc
over an idle interval and over an interval with a chord and a phrase latched from the computer
keyboard. Prints them per thread and for the whole process, and the process without its audio
thread (the JACK client thread that runs the processor's callback and the engine's render). The X11
window's frame timer runs at the display's refresh rate (100 Hz on a virtual display) only while
something is to be painted (the build patches JUCE for it), so an idle window's wake-ups are the
window's poll and the audio thread's blocks. The audio thread's wake-up every block costs about what
a JACK client that does nothing costs: over the idle interval such a client (jack_simple_client,
which copies a table to its outputs) runs on the same server and its cost is printed beside the
app's as the floor no work of the app's own can go below. Before the idle interval it prints the
process's resident memory.

    window-load.py APP [--seconds 30] [--settle 10]

Several of these can run side by side (each has its own servers), which is how a before and an
after build are best compared on a busy machine.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TICKS = os.sysconf("SC_CLK_TCK")


def thread_sample(pid):
    """{tid: (name, cpu_ticks, voluntary_switches)} of every live thread of the process."""
    sample = {}
    task = f"/proc/{pid}/task"
    for tid in os.listdir(task):
        try:
            with open(f"{task}/{tid}/stat") as f:
                stat = f.read()
            with open(f"{task}/{tid}/status") as f:
                status = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        ticks = int(fields[11]) + int(fields[12])  # utime + stime
        switches = 0
        for line in status.splitlines():
            if line.startswith("voluntary_ctxt_switches:"):
                switches = int(line.split()[1])
        sample[int(tid)] = (name, ticks, switches)
    return sample


def measure(pid, seconds, others=()):
    """Rows of (tid, name, % of a core, wakes/s) of the process over the interval, and the same of
    each of the other processes, measured over the same interval."""
    pids = (pid,) + tuple(others)
    before = {p: thread_sample(p) for p in pids}
    start = time.monotonic()
    time.sleep(seconds)
    after = {p: thread_sample(p) for p in pids}
    elapsed = time.monotonic() - start
    results = []
    for p in pids:
        rows = []
        for tid, (name, ticks, switches) in after[p].items():
            _, ticks0, switches0 = before[p].get(tid, (name, 0, 0))
            rows.append((tid, name, 100.0 * (ticks - ticks0) / TICKS / elapsed, (switches - switches0) / elapsed))
        results.append(rows)
    return results[0] if not others else results


BLOCKS_PER_SECOND = 48000 / 256


def audio_thread(rows, pid):
    """The thread that runs the callback: JACK's client thread carries the app's name like the
    others, so it is told by its pace, one wake a block (the dummy driver under load runs a little
    slow), the busiest of those."""
    paced = [r for r in rows if r[0] != pid and 0.6 * BLOCKS_PER_SECOND <= r[3] <= 1.2 * BLOCKS_PER_SECOND]
    return max(paced, key=lambda r: r[2])[0] if paced else None


def report(title, rows, pid):
    print(f"-- {title}")
    print(f"   {'thread':<18} {'tid':>8} {'% of a core':>12} {'wakes/s':>9}")
    rows = sorted(rows, key=lambda r: (-r[2], -r[3]))
    audio = audio_thread(rows, pid)
    for tid, name, cpu, wakes in rows:
        if cpu < 0.005 and wakes < 0.05:
            continue
        marker = " (message thread)" if tid == pid else " (audio)" if tid == audio else ""
        print(f"   {name:<18} {tid:>8} {cpu:>12.2f} {wakes:>9.1f}{marker}")
    total = sum(r[2] for r in rows)
    wakes = sum(r[3] for r in rows)
    audio_cpu = sum(r[2] for r in rows if r[0] == audio)
    main = next((r for r in rows if r[0] == pid), None)
    print(f"   whole process: {total:.2f} % of a core, {wakes:.0f} wakes/s")
    if main is not None:
        print(f"   message thread: {main[2]:.2f} % of a core, {main[3]:.0f} wakes/s")
    print(f"   audio thread: {audio_cpu:.2f} % of a core; the process without it: {total - audio_cpu:.2f} % of a core")
    sys.stdout.flush()


def resident(pid):
    """The process's resident memory in MB: the whole, its anonymous pages, its file pages (the
    mapped material among them, shared with other processes) and its shared memory (JACK's)."""
    values = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            name, _, rest = line.partition(":")
            if name in ("VmRSS", "RssAnon", "RssFile", "RssShmem"):
                values[name] = int(rest.split()[0]) / 1024.0
    return values


def report_memory(pid):
    r = resident(pid)
    print(f"-- resident memory: {r.get('VmRSS', 0):.0f} MB ({r.get('RssAnon', 0):.0f} MB anonymous, "
          f"{r.get('RssFile', 0):.0f} MB file pages, {r.get('RssShmem', 0):.0f} MB shared memory)")
    sys.stdout.flush()


def stop(process, seconds):
    """Ends a process politely, then for good when it has not ended within the seconds."""
    if process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.1)
    raise RuntimeError(f"timed out waiting for {what}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("app")
    parser.add_argument("--seconds", type=float, default=30.0)
    parser.add_argument("--settle", type=float, default=10.0)
    args = parser.parse_args()

    for tool in ("Xvfb", "jackd", "jack_wait", "xdotool"):
        if shutil.which(tool) is None:
            print(f"window-load: {tool} is missing (scripts/setup installs it)", file=sys.stderr)
            return 2

    work = tempfile.mkdtemp(prefix="zavrin-window-load-")
    processes = []

    def stop_all():
        for p in reversed(processes):
            stop(p, 20)
        shutil.rmtree(work, ignore_errors=True)

    try:
        display_pipe_r, display_pipe_w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(display_pipe_w), "-screen", "0", "1920x1200x24",
                                 "-nolisten", "tcp"], pass_fds=(display_pipe_w,), stderr=subprocess.DEVNULL)
        processes.append(xvfb)
        os.close(display_pipe_w)
        with os.fdopen(display_pipe_r) as f:
            display = ":" + f.readline().strip()

        server = f"zavrin-window-load-{os.getpid()}"
        env = dict(os.environ, DISPLAY=display, JACK_DEFAULT_SERVER=server, HOME=work,
                   XDG_CONFIG_HOME=f"{work}/config", XDG_DATA_HOME=f"{work}/data",
                   # The user's own cache folder, as the app would have it: the decoded recordings' file
                   # is made by the first run and mapped by the next ones.
                   XDG_CACHE_HOME=os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"))
        jack_log = open(f"{work}/jackd.log", "w")
        jackd = subprocess.Popen(["jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", "48000", "-p", "256"],
                                 env=env, stdout=jack_log, stderr=subprocess.STDOUT)
        processes.append(jackd)
        subprocess.run(["jack_wait", "-s", server, "-w", "-t", "10"], env=env, check=True, stdout=subprocess.DEVNULL)

        # A fresh home folder opens the crash course over the window, which is not what a player's
        # every-day window costs: it is dismissed below, before anything is measured. (A settings
        # file holding only the course's answer is refused as incomplete, and the course opens.)
        app_log = open(f"{work}/app.log", "w")
        app = subprocess.Popen([args.app], env=env, stdout=app_log, stderr=subprocess.STDOUT)
        processes.append(app)

        def window_id():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Zavrin$"], env=env,
                                   capture_output=True, text=True)
            ids = found.stdout.split()
            return ids[0] if ids else None

        wait_for(lambda: window_id() is not None or app.poll() is not None, 120, "the window")
        if app.poll() is not None:
            raise RuntimeError("the app ended:\n" + open(f"{work}/app.log").read())
        if "no audio device" in open(f"{work}/app.log").read().lower():
            raise RuntimeError("the app found no JACK server:\n" + open(f"{work}/app.log").read())
        window = window_id()

        # A click on the backdrop outside the crash course's card gives the window the keys (there is
        # no window manager), and Escape closes the course if the click did not.
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env, stderr=subprocess.DEVNULL)
        subprocess.run(["xdotool", "mousemove", "--window", window, "300", "24", "click", "1"], env=env)
        time.sleep(1.0)
        subprocess.run(["xdotool", "key", "Escape"], env=env)
        time.sleep(args.settle)

        print(f"window open on {display}, JACK dummy server at 48000 Hz in blocks of 256; "
              f"{args.seconds:.0f} s per interval")
        report_memory(app.pid)

        # The floor: a client that only wakes each block and copies a table, on the same server over
        # the same interval.
        floor = None
        if shutil.which("jack_simple_client") is not None:
            floor = subprocess.Popen(["jack_simple_client"], env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
            processes.append(floor)
            wait_for(lambda: floor.poll() is not None or
                     any(r[3] > 0.6 * BLOCKS_PER_SECOND for r in measure(floor.pid, 0.5)), 20,
                     "the floor client's blocks")
        if floor is not None and floor.poll() is None:
            rows, floor_rows = measure(app.pid, args.seconds, (floor.pid,))
        else:
            rows, floor_rows = measure(app.pid, args.seconds), None
        report("idle: nothing sounding", rows, app.pid)
        if floor_rows is not None:
            cpu = sum(r[2] for r in floor_rows)
            wakes = sum(r[3] for r in floor_rows)
            print(f"   floor beside it, a JACK client that does nothing but its blocks (jack_simple_client): "
                  f"{cpu:.2f} % of a core, {wakes:.0f} wakes/s")
            stop(floor, 10)
        else:
            print("   floor: jack_simple_client is missing or ended, no floor measured")
        sys.stdout.flush()

        # Chord hold and phrase hold on, then chord pad 1 and phrase pad 1 pressed and let go: both
        # stay latched, the phrase plays the chord. The keys go through the X server's test
        # extension to the focused window (the click above gave it the keys), as a keyboard's would.
        for key in ("b", "n", "1", "7"):
            subprocess.run(["xdotool", "keydown", key], env=env)
            time.sleep(0.2)
            subprocess.run(["xdotool", "keyup", key], env=env)
            time.sleep(0.2)
        time.sleep(2.0)
        report("playing: a chord and a phrase latched", measure(app.pid, args.seconds), app.pid)
        return 0
    except (RuntimeError, subprocess.CalledProcessError) as error:
        print(f"window-load: {error}", file=sys.stderr)
        return 1
    finally:
        stop_all()


if __name__ == "__main__":
    sys.exit(main())
