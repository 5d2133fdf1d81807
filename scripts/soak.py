#!/usr/bin/env python3
"""Soak referee: the engine plays fast games against itself through a protocol
driver, two engine processes with the referee relaying the moves between them.

A third engine process, in console mode, is the arbiter: before each move is
relayed the referee asks it for the legal moves ("legalgen") of the game
position, plays the move there and reads its result line when the game ends.
Between moves the referee interleaves what an interface does at random:

  xboard: random opening moves in force mode, "undo", "remove", "new" in the
          middle of a game, "hint", and both fixed-depth and clock limits;
  uci:    random opening moves, take-backs by shortening the move list,
          "ucinewgame" in the middle of a game, "isready", and every kind of
          "go" ("depth", "movetime", the clock, "nodes", "infinite" + "stop").

A failure is: an engine process that ends (crash), no answer within the
timeout (hang), a move that is not legal in the game position, an engine that
refuses a legal move or claims a result the arbiter does not see (a
desynchronised position), or a result that differs between the processes.

Usage: soak.py --program PATH --protocol xboard|uci --games N [--seed S]
               [--workdir DIR]
Prints one summary line; exit status 0 when nothing failed.
"""
import argparse
import os
import queue
import random
import subprocess
import sys
import threading
import time

RESULTS = ("1-0 {", "0-1 {", "1/2-1/2 {")
TIMEOUT = 30.0  # seconds without the awaited line: a hang
MAX_PLIES = 250  # longer games are abandoned with "new"


class Failure(Exception):
    pass


TRACED = []


class Proc:
    """An engine process whose output lines are read by a thread of its own."""

    def __init__(self, program, cwd, name):
        TRACED.append(self)
        self.name = name
        self.p = subprocess.Popen([program], cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, bufsize=0)
        self.q = queue.Queue()
        self.tail = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        buf = b""
        while True:
            chunk = self.p.stdout.read1(65536) if hasattr(self.p.stdout, "read1") else self.p.stdout.read(1)
            if not chunk:
                if buf:
                    self.q.put(buf.decode("latin-1"))
                self.q.put(None)
                return
            buf += chunk
            while b"\n" in buf:
                line, buf = buf.split(b"\n", 1)
                self.q.put(line.decode("latin-1"))

    def send(self, text):
        self.sent = (getattr(self, "sent", []) + [text])[-40:]
        try:
            self.p.stdin.write(text.encode("latin-1"))
            self.p.stdin.flush()
        except (BrokenPipeError, OSError):
            raise Failure("%s: crashed (its input is closed), exit status %s" % (self.name, self.p.poll()))

    def line(self, timeout=TIMEOUT):
        try:
            s = self.q.get(timeout=timeout)
        except queue.Empty:
            raise Failure("%s: hang (no output for %.0f s); last lines: %s" % (self.name, timeout, self.tail[-5:]))
        if s is None:
            self.p.wait()
            raise Failure("%s: crashed, exit status %s; last lines: %s" % (self.name, self.p.returncode, self.tail[-5:]))
        self.tail = (self.tail + [s])[-20:]
        return s

    def close(self, quit_word):
        try:
            self.send(quit_word + "\n")
            self.p.wait(timeout=10)
        except Exception:
            self.p.kill()
            self.p.wait()
        return self.p.returncode


class Arbiter:
    """The console engine holding the game position."""

    def __init__(self, program, cwd):
        self.proc = Proc(program, cwd, "arbiter")
        self.history = []

    def sync(self):
        self.proc.send("zobrist\n")
        lines = []
        while True:
            s = self.proc.line()
            lines.append(s)
            if "Zobrist key:" in s:
                return lines

    def legal(self):
        self.proc.send("legalgen\n")
        lines = self.sync()
        for i, s in enumerate(lines):
            if s.endswith("Possible Moves:"):
                return lines[i + 1].split()
        raise Failure("arbiter: no move list in %s" % lines)

    def play(self, move):
        """Plays a move known to be legal; returns the result line or None."""
        self.proc.send(move + "\n")
        lines = self.sync()
        for s in lines:
            if "Illegal Move" in s or "would leave" in s:
                raise Failure("arbiter refused %s after %s" % (move, " ".join(self.history)))
        self.history.append(move)
        for s in lines:
            for r in RESULTS:
                if r in s:
                    return s[s.index(r):]
        return None

    def undo(self, n):
        self.proc.send("undo\n" * n)
        self.sync()
        del self.history[len(self.history) - n:]

    def new(self):
        self.proc.send("new\n")
        self.sync()
        self.history = []


def result_of(s):
    for r in RESULTS:
        if r in s:
            return s[s.index(r):]
    return None


class Stats:
    def __init__(self):
        self.games = self.moves = self.finished = self.abandoned = 0
        self.events = {}

    def count(self, what, n=1):
        self.events[what] = self.events.get(what, 0) + n


# ---- xboard -------------------------------------------------------------------

class XEngine:
    def __init__(self, program, cwd, name):
        self.proc = Proc(program, cwd, name)
        self.plays = None  # the colour it plays, None in force mode
        self.proc.send("xboard\nprotover 2\n")
        while "feature done=1" not in self.proc.line():
            pass

    def send(self, text):
        self.proc.send(text)

    def wait_move(self, position):
        """Reads until the engine's move; refusals and result claims fail."""
        while True:
            s = self.proc.line()
            if s.startswith("move "):
                return s.split()[1]
            if s.startswith("Error") or "Illegal" in s:
                raise Failure("%s: refused a move at %s: %s" % (self.proc.name, position, s))
            if result_of(s) or "(no legal moves)" in s:
                raise Failure("%s: claims '%s' at %s, the arbiter does not" % (self.proc.name, s, position))

    def wait_result(self, expected, position):
        deadline = time.time() + TIMEOUT
        while time.time() < deadline:
            s = self.proc.line(max(0.1, deadline - time.time()))
            if s.startswith("Error") or "Illegal" in s:
                raise Failure("%s: refused a move at %s: %s" % (self.proc.name, position, s))
            r = result_of(s)
            if r:
                if r != expected:
                    raise Failure("%s: result '%s', the arbiter says '%s' at %s" % (self.proc.name, r, expected, position))
                self.plays = None  # a finished game leaves the driver in force mode
                return
        raise Failure("%s: no result line at %s" % (self.proc.name, position))


def xboard_game(rng, engines, arbiter, stats, white):
    eng = {0: engines[white], 1: engines[1 - white]}
    for e in engines:
        e.send("new\n")
        e.plays = 1
    arbiter.new()
    timed = rng.random() < 0.3
    if timed:
        for e in engines:
            e.send("level 0 0 0\n")
    else:
        depth = rng.choice([1, 2, 2, 3])
        for e in engines:
            e.send("sd %d\n" % depth)

    def position():
        return "[%s]" % " ".join(arbiter.history)

    def force_all():
        for e in engines:
            e.send("force\n")
            e.plays = None

    def random_moves(n):
        for _ in range(n):
            legal = arbiter.legal()
            if not legal:
                return None
            m = rng.choice(legal)
            for e in engines:
                e.send(m + "\n")
            stats.count("random force-mode moves")
            r = arbiter.play(m)
            if r:
                for e in engines:
                    e.wait_result(r, position())
                return r
        return None

    opening = rng.randint(0, 6)
    if opening:
        force_all()
        if random_moves(opening):
            return "finished"

    while len(arbiter.history) < MAX_PLIES:
        side = arbiter_side(arbiter)
        mover, other = eng[side], eng[1 - side]
        if timed and mover.plays != side:
            mover.send("time %d\notim %d\n" % (rng.randint(20, 400), rng.randint(20, 400)))
        if mover.plays != side:
            mover.send("go\n")
            mover.plays = side
        move = mover.wait_move(position())
        if move not in arbiter.legal():
            raise Failure("%s: illegal move %s at %s" % (mover.proc.name, move, position()))
        stats.moves += 1
        r = arbiter.play(move)
        if r:
            other.send(move + "\n")
            mover.wait_result(r, position())
            other.wait_result(r, position())
            return "finished"
        if len(arbiter.history) >= MAX_PLIES:
            # Abandoned with both engines in force mode, so that no search
            # of this game answers into the next one.
            other.send("force\n" + move + "\n")
            mover.send("force\n")
            break
        # Interleave what an interface does, at a point where both engines
        # hold the game position in force mode.
        roll = rng.random()
        if roll < 0.08:
            other.send("force\n" + move + "\n")
            mover.send("force\n")
            mover.plays = other.plays = None
            what = rng.choice(["undo"] * 6 + ["remove"] * 6 + ["random"] * 4 + ["hint"] * 4 + ["new"])
            if what == "undo":
                for e in engines:
                    e.send("undo\n")
                arbiter.undo(1)
            elif what == "remove" and len(arbiter.history) >= 2:
                for e in engines:
                    e.send("remove\n")
                arbiter.undo(2)
            elif what == "new":
                stats.count("'new' in the middle of a game")
                stats.abandoned += 1
                return "new"
            elif what == "random":
                if random_moves(rng.randint(1, 3)):
                    return "finished"
            elif what == "hint":
                e = rng.choice(engines)
                e.send("hint\nping 1\n")
                while True:  # "ping" is no command of this driver: its error line ends the hint
                    s = e.proc.line()
                    if s.startswith("Error (unknown command): ping"):
                        break
                    if result_of(s):
                        raise Failure("%s: result claim on hint: %s" % (e.proc.name, s))
            stats.count(what)
            continue
        if timed:  # the clock comes before the move that starts its search
            other.send("time %d\notim %d\n" % (rng.randint(20, 400), rng.randint(20, 400)))
        other.send(move + "\n")
        if other.plays != 1 - side:
            other.send("go\n")
            other.plays = 1 - side
    stats.abandoned += 1
    return "long"


def arbiter_side(arbiter):
    # The arbiter's game starts from the initial position: White moves first.
    return len(arbiter.history) % 2


def run_xboard(args, rng, stats):
    engines = [XEngine(args.program, args.workdir, "engine A"), XEngine(args.program, args.workdir, "engine B")]
    arbiter = Arbiter(args.program, args.workdir)
    for g in range(args.games):
        outcome = xboard_game(rng, engines, arbiter, stats, g % 2)
        stats.games += 1
        if outcome == "finished":
            stats.finished += 1
    for e in engines:
        code = e.proc.close("quit")
        if code != 0:
            raise Failure("%s: exit status %s after quit" % (e.proc.name, code))
    arbiter.proc.close("exit")


# ---- UCI ----------------------------------------------------------------------

class UEngine:
    def __init__(self, program, cwd, name):
        self.proc = Proc(program, cwd, name)
        self.proc.send("uci\n")
        while self.proc.line() != "uciok":
            pass
        self.ready()

    def ready(self):
        self.proc.send("isready\n")
        while self.proc.line() != "readyok":
            pass

    def best(self, position):
        while True:
            s = self.proc.line()
            if s.startswith("bestmove"):
                return s.split()[1]
            if "illegal" in s or "malformed" in s or "unchanged" in s:
                raise Failure("%s: refused the position %s: %s" % (self.proc.name, position, s))


def uci_game(rng, engines, arbiter, stats, white):
    eng = {0: engines[white], 1: engines[1 - white]}
    for e in engines:
        e.proc.send("ucinewgame\n")
        e.ready()
    arbiter.new()
    for _ in range(rng.randint(0, 6)):
        legal = arbiter.legal()
        m = rng.choice(legal)
        stats.count("random opening moves")
        if arbiter.play(m):
            return "finished"
    while len(arbiter.history) < MAX_PLIES:
        side = arbiter_side(arbiter)
        e = eng[side]
        pos = "position startpos" + (" moves " + " ".join(arbiter.history) if arbiter.history else "")
        kind = rng.choice(["depth", "depth", "movetime", "clock", "nodes", "infinite"])
        go = {"depth": "go depth %d" % rng.randint(1, 3), "movetime": "go movetime %d" % rng.randint(5, 40),
              "clock": "go wtime %d btime %d winc 0 binc 0" % (rng.randint(100, 3000), rng.randint(100, 3000)),
              "nodes": "go nodes %d" % rng.randint(1, 5000), "infinite": "go infinite"}[kind]
        e.proc.send(pos + "\n" + go + "\n")
        if kind == "infinite":
            time.sleep(rng.uniform(0.005, 0.05))
            e.proc.send("isready\nstop\n")
        stats.count("go " + kind)
        move = e.best(pos)
        legal = arbiter.legal()
        if move == "0000" or move not in legal:
            raise Failure("%s: illegal best move %s at %s" % (e.proc.name, move, pos))
        stats.moves += 1
        if arbiter.play(move):
            return "finished"
        roll = rng.random()
        if roll < 0.01:
            stats.count("ucinewgame in the middle of a game")
            stats.abandoned += 1
            return "new"
        if roll < 0.12 and len(arbiter.history) >= 2:
            n = rng.randint(1, 2)
            arbiter.undo(n)
            stats.count("take-backs")
        elif roll < 0.16:
            rng.choice(engines).ready()
            stats.count("isready")
    stats.abandoned += 1
    return "long"


def run_uci(args, rng, stats):
    engines = [UEngine(args.program, args.workdir, "engine A"), UEngine(args.program, args.workdir, "engine B")]
    arbiter = Arbiter(args.program, args.workdir)
    for g in range(args.games):
        outcome = uci_game(rng, engines, arbiter, stats, g % 2)
        stats.games += 1
        if outcome == "finished":
            stats.finished += 1
    for e in engines:
        code = e.proc.close("quit")
        if code != 0:
            raise Failure("%s: exit status %s after quit" % (e.proc.name, code))
    arbiter.proc.close("exit")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--protocol", choices=["xboard", "uci"], required=True)
    ap.add_argument("--games", type=int, default=200)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--workdir", default=os.getcwd())
    args = ap.parse_args()
    rng = random.Random(args.seed)
    stats = Stats()
    start = time.time()
    failure = None
    try:
        (run_xboard if args.protocol == "xboard" else run_uci)(args, rng, stats)
    except Failure as f:
        failure = str(f)
    events = ", ".join("%s %d" % kv for kv in sorted(stats.events.items()))
    print("soak %s seed %d: %d games (%d finished, %d abandoned), %d engine moves checked, %.0f s; %s" %
          (args.protocol, args.seed, stats.games, stats.finished, stats.abandoned, stats.moves, time.time() - start,
           events))
    if failure:
        print("FAIL: " + failure)
        if os.environ.get("SOAK_TRACE"):
            for p in TRACED:
                print("---- last input to %s: %r" % (p.name, "".join(getattr(p, "sent", []))))
                print("---- last output of %s: %r" % (p.name, p.tail))
        return 1
    print("OK: no crash, hang, illegal move or desynchronised position")
    return 0


if __name__ == "__main__":
    sys.exit(main())
