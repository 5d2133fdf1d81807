#!/usr/bin/env python3
"""Independent reference model of Skerryhollow's fixed-depth search.

The model re-implements, in plain Python, the position, move generation,
make/take-back with hash keys, evaluation, transposition table, alpha-beta,
quiescence and the iteration driver, and replays an xboard session exactly
as the engine's protocol driver would.  It then runs the real engine on the
same input and compares every thinking line (depth, score, nodes, pv), every
move and every result line.

Usage:
  skerry_model.py compare --engine PATH --edition 505 --cases FILE [--case NAME]...
  skerry_model.py show --edition 505 --cases FILE --case NAME
  skerry_model.py sweep --engine PATH --edition 505 --pgn FILE [--games N --step K --depth D]
  skerry_model.py selftest

Exit status of "compare": 0 all cases match, 1 any difference, 77 when every
case was skipped (data missing).
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

# ---------------------------------------------------------------------------
# Encodings
# ---------------------------------------------------------------------------

EMPTY, PAWN, KNIGHT, BISHOP, ROOK, QUEEN, KING = range(7)
WHITE, BLACK, NONE = 0, 1, 2

F_CAPTURE, F_CASTLE, F_EP, F_DOUBLE, F_PAWN, F_PROMO = 1, 2, 4, 8, 16, 32

NO_SQUARE = 64
OFF_BOARD = 100
TT_MISS = -900000000
NO_PAWN = -16843010
MASK64 = (1 << 64) - 1

PIECE_LETTERS = ".PNBRQK"

# Capacities of the engine's fixed arrays; the model's arrays are larger so
# that it can notice (rather than crash on) a line that would exceed them.
ENGINE_PLIES = 32
MODEL_PLIES = 128
MOVE_STACK = 8000
UNDO_RECORDS = 800


def make_id(frm, to, promote, flags):
    return frm | (to << 8) | (promote << 16) | (flags << 24)


def id_from(m):
    return m & 255


def id_to(m):
    return (m >> 8) & 255


def id_promote(m):
    return (m >> 16) & 255


def id_flags(m):
    return (m >> 24) & 255


def square_name(s):
    return "abcdefgh"[s & 7] + "12345678"[s >> 3]


def move_text(m):
    t = square_name(id_from(m)) + square_name(id_to(m))
    if id_flags(m) & F_PROMO:
        t += PIECE_LETTERS[id_promote(m)].lower()
    return t


# ---------------------------------------------------------------------------
# Geometry
# ---------------------------------------------------------------------------

DIRECTIONS = {
    KNIGHT: [(2, 1), (2, -1), (-2, 1), (-2, -1), (1, 2), (-1, 2), (-1, -2), (1, -2)],
    BISHOP: [(1, 1), (-1, 1), (-1, -1), (1, -1)],
    ROOK: [(1, 0), (-1, 0), (0, 1), (0, -1)],
    QUEEN: [(1, 0), (-1, 0), (0, 1), (0, -1), (1, 1), (-1, 1), (-1, -1), (1, -1)],
}
DIRECTIONS[KING] = DIRECTIONS[QUEEN]
DIRECTION_COUNT = [0, 0, 8, 4, 4, 8, 8]


def build_rays():
    """The flat ray table: ((p-2)*64+s)*56 + d*7 + (k-1) -> square or 100."""
    rays = [OFF_BOARD] * (5 * 64 * 56)
    for p in (KNIGHT, BISHOP, ROOK, QUEEN, KING):
        for s in range(64):
            x, y = s % 8, s // 8
            for d in range(DIRECTION_COUNT[p]):
                dx, dy = DIRECTIONS[p][d]
                for k in range(1, 8):
                    x2, y2 = x + k * dx, y + k * dy
                    ok = 0 <= x2 <= 7 and 0 <= y2 <= 7
                    if p in (KNIGHT, KING) and k != 1:
                        ok = False
                    if ok:
                        rays[((p - 2) * 64 + s) * 56 + d * 7 + (k - 1)] = 8 * y2 + x2
    return rays


RAYS = build_rays()


def ray_lists():
    """Per piece and square, the directions as lists of on-board squares, cut
    at the first 100 entry (the walk ends there anyway)."""
    out = [None] * 7
    for p in (KNIGHT, BISHOP, ROOK, QUEEN, KING):
        per_sq = []
        for s in range(64):
            dirs = []
            for d in range(DIRECTION_COUNT[p]):
                squares = []
                for k in range(7):
                    e = RAYS[((p - 2) * 64 + s) * 56 + d * 7 + k]
                    if e == OFF_BOARD:
                        break
                    squares.append(e)
                dirs.append(squares)
            per_sq.append(dirs)
        out[p] = per_sq
    return out


RAY_LISTS = ray_lists()
# King neighbours in direction order, with None for an off-board direction.
KING_NEIGHBOURS = [[RAYS[((KING - 2) * 64 + s) * 56 + d * 7] for d in range(8)] for s in range(64)]
KNIGHT_JUMPS = [[sq for dirs in RAY_LISTS[KNIGHT][s] for sq in dirs] for s in range(64)]
KING_STEPS = [[sq for dirs in RAY_LISTS[KING][s] for sq in dirs] for s in range(64)]
ROOK_RAYS = [RAY_LISTS[ROOK][s] for s in range(64)]
BISHOP_RAYS = [RAY_LISTS[BISHOP][s] for s in range(64)]

CASTLE_MASK = [15] * 64
CASTLE_MASK[0] = 13
CASTLE_MASK[4] = 12
CASTLE_MASK[7] = 14
CASTLE_MASK[56] = 7
CASTLE_MASK[60] = 3
CASTLE_MASK[63] = 11


# ---------------------------------------------------------------------------
# Hash keys
# ---------------------------------------------------------------------------

def draws_505():
    state = 12345
    while True:
        state = (state * 214013 + 2531011) & 0xFFFFFFFF
        yield (state >> 16) & 32767


def draws_504():
    r = [0] * 344
    r[0] = 12345
    for i in range(1, 31):
        r[i] = (16807 * r[i - 1]) % 2147483647
    for i in range(31, 34):
        r[i] = r[i - 31]
    for i in range(34, 344):
        r[i] = (r[i - 31] + r[i - 3]) & 0xFFFFFFFF
    while True:
        v = (r[-31] + r[-3]) & 0xFFFFFFFF
        r.append(v)
        yield v >> 1


def build_keys(edition):
    gen = draws_504() if edition == 504 else draws_505()

    def key():
        r1, r2, r3, r4, r5 = next(gen), next(gen), next(gen), next(gen), next(gen)
        return (r1 ^ (r2 << 15) ^ (r3 << 30) ^ (r4 << 45) ^ (r5 << 60)) & MASK64

    piece_keys = [[[0] * 64 for _ in range(2)] for _ in range(7)]
    for p in range(1, 7):
        for c in range(2):
            for s in range(64):
                piece_keys[p][c][s] = key()
    ep_keys = [key() for _ in range(65)]
    castle_keys = [key() for _ in range(16)]
    side_key = key()
    return piece_keys, ep_keys, castle_keys, side_key


# ---------------------------------------------------------------------------
# Evaluation tables (rank 8 first, a to h, as seen from White)
# ---------------------------------------------------------------------------

def _rows(*rows):
    out = []
    for r in rows:
        assert len(r) == 8
        out.extend(r)
    return out


PAWN_TABLE = _rows(
    [0, 0, 0, 0, 0, 0, 0, 0],
    [50, 50, 50, 50, 50, 50, 50, 50],
    [10, 10, 13, 15, 15, 13, 10, 10],
    [7, 7, 11, 10, 10, 11, 7, 7],
    [5, 3, 12, 15, 15, 12, 3, 5],
    [8, 2, 8, -5, -5, 8, 2, 8],
    [0, 0, 0, -5, -5, 0, 0, 0],
    [0, 0, 0, 0, 0, 0, 0, 0])
KNIGHT_TABLE = _rows(
    [-10] * 8,
    [-10, 0, 0, 0, 0, 0, 0, -10],
    [-10, 5, 10, 12, 12, 10, 5, -10],
    [-10, 5, 12, 15, 15, 12, 5, -10],
    [-10, 5, 12, 15, 15, 12, 5, -10],
    [-10, 5, 10, 12, 12, 10, 5, -10],
    [-10, 0, 0, 0, 0, 0, 0, -10],
    [-10] * 8)
BISHOP_TABLE = _rows(
    [-10, -5, -5, -5, -5, -5, -5, -10],
    [-5, 0, 0, 0, 0, 0, 0, -5],
    [-5, 4, 4, 5, 5, 4, 4, -5],
    [-5, 8, 7, 10, 10, 7, 8, -5],
    [-5, 5, 7, 10, 10, 7, 5, -5],
    [-5, 10, 4, 5, 5, 4, 10, -5],
    [-5, 20, 0, 0, 0, 0, 20, -5],
    [-10, -5, -10, -5, -5, -10, -5, -10])
KING_TABLE = _rows(
    [-50] * 8, [-50] * 8, [-50] * 8, [-50] * 8,
    [-30] * 8, [-25] * 8, [-15] * 8,
    [0, 0, 10, -15, -15, 0, 20, 0])
KING_ENDGAME_TABLE = _rows(
    [-10, 0, 0, 0, 0, 0, 0, -10],
    [0, 5, 7, 10, 10, 7, 5, 0],
    [0, 7, 15, 17, 17, 15, 7, 0],
    [0, 10, 17, 20, 20, 17, 10, 0],
    [0, 10, 17, 20, 20, 17, 10, 0],
    [0, 7, 15, 17, 17, 15, 7, 0],
    [0, 5, 7, 10, 10, 7, 5, 0],
    [-10, 0, 0, 0, 0, 0, 0, -10])


def _by_colour(table):
    """[colour][square]: White reads the entry at s XOR 56, Black at s."""
    return [[table[s ^ 56] for s in range(64)], [table[s] for s in range(64)]]


PST = [None, _by_colour(PAWN_TABLE), _by_colour(KNIGHT_TABLE), _by_colour(BISHOP_TABLE)]
KING_PST = _by_colour(KING_TABLE)
KING_END_PST = _by_colour(KING_ENDGAME_TABLE)

PIECE_VALUES = {505: [0, 100, 300, 300, 500, 900, 0], 504: [0, 90, 310, 315, 500, 1000, 0]}


class ModelLimit(Exception):
    """The line reached something the engine's contract leaves undefined."""


# ---------------------------------------------------------------------------
# The engine model
# ---------------------------------------------------------------------------

class Model:
    def __init__(self, edition, table_size=166666, paranoid=False):
        self.edition = edition
        self.piece_value = PIECE_VALUES[edition]
        self.piece_keys, self.ep_keys, self.castle_keys, self.side_key = build_keys(edition)
        self.table_size = table_size
        self.paranoid = paranoid
        self.pc = [EMPTY] * 64
        self.co = [NONE] * 64
        self.side = WHITE
        self.xside = BLACK
        self.castle = 15
        self.ep = NO_SQUARE
        self.fifty = 0
        self.ply = 0
        self.hply = 0
        self.key = 0
        self.mv_id = [0] * MOVE_STACK
        self.mv_score = [0] * MOVE_STACK
        self.list_start = [0] * (MODEL_PLIES + 1)
        self.list_end = [0] * (MODEL_PLIES + 1)
        self.undo = [(0, 0, 0, 0, 0, 0)] * (UNDO_RECORDS * 2)
        self.history = [0] * 4096
        self.pv = [[0] * MODEL_PLIES for _ in range(MODEL_PLIES)]
        self.pv_length = [0] * MODEL_PLIES
        self.follow_pv = False
        self.abnodes = 0
        self.qnodes = 0
        self.max_ply = 0
        self.max_depth = 32
        self.max_time = 10000000
        self.tt = {}
        self.deepest_ply = 0
        self.new_game(1)

    # -- position set-up ----------------------------------------------------

    def new_game(self, clear_table):
        back = [ROOK, KNIGHT, BISHOP, QUEEN, KING, BISHOP, KNIGHT, ROOK]
        for s in range(64):
            r = s // 8
            if r in (0, 1):
                self.co[s] = WHITE
            elif r in (6, 7):
                self.co[s] = BLACK
            else:
                self.co[s] = NONE
            if r in (1, 6):
                self.pc[s] = PAWN
            elif r in (0, 7):
                self.pc[s] = back[s % 8]
            else:
                self.pc[s] = EMPTY
        if clear_table:
            self.tt.clear()
        self.xside, self.side = BLACK, WHITE
        self.ply = 0
        self.hply = 0
        self.castle = 15
        self.ep = NO_SQUARE
        self.fifty = 0
        self.key = self.compute_key()

    def compute_key(self):
        k = 0
        pk = self.piece_keys
        for s in range(64):
            p = self.pc[s]
            if p != EMPTY:
                k ^= pk[p][self.co[s]][s]
        k ^= self.ep_keys[self.ep]
        k ^= self.castle_keys[self.castle]
        if self.side == BLACK:
            k ^= self.side_key
        return k

    # -- attacks ------------------------------------------------------------

    def attacked(self, t, by):
        """Is square t attacked by colour `by`?  Walked outwards from t; every
        attack relation used is symmetric, so this answers exactly what the
        scan over the attacker's pieces answers."""
        pc, co = self.pc, self.co
        f = t & 7
        if by == WHITE:
            # a White pawn on i attacks i+7 (i not on file a) and i+9 (i not on file h)
            if f != 7 and t >= 7 and pc[t - 7] == PAWN and co[t - 7] == WHITE:
                return True
            if f != 0 and t >= 9 and pc[t - 9] == PAWN and co[t - 9] == WHITE:
                return True
        else:
            if f != 7 and t + 9 <= 63 and pc[t + 9] == PAWN and co[t + 9] == BLACK:
                return True
            if f != 0 and t + 7 <= 63 and pc[t + 7] == PAWN and co[t + 7] == BLACK:
                return True
        for j in KNIGHT_JUMPS[t]:
            if pc[j] == KNIGHT and co[j] == by:
                return True
        for j in KING_STEPS[t]:
            if pc[j] == KING and co[j] == by:
                return True
        for ray in ROOK_RAYS[t]:
            for j in ray:
                c = co[j]
                if c != NONE:
                    if c == by and (pc[j] == ROOK or pc[j] == QUEEN):
                        return True
                    break
        for ray in BISHOP_RAYS[t]:
            for j in ray:
                c = co[j]
                if c != NONE:
                    if c == by and (pc[j] == BISHOP or pc[j] == QUEEN):
                        return True
                    break
        return False

    def attacked_literal(self, t, by):
        """The attack test exactly as stated: scan the attacker's pieces."""
        pc, co = self.pc, self.co
        for i in range(64):
            if co[i] != by:
                continue
            p = pc[i]
            if p == PAWN:
                if by == WHITE:
                    if i % 8 != 0 and i + 7 == t:
                        return True
                    if i % 8 != 7 and i + 9 == t:
                        return True
                else:
                    if i % 8 != 0 and i - 9 == t:
                        return True
                    if i % 8 != 7 and i - 7 == t:
                        return True
            elif p >= KNIGHT:
                for d in range(DIRECTION_COUNT[p]):
                    for k in range(7):
                        e = RAYS[((p - 2) * 64 + i) * 56 + d * 7 + k]
                        if e == t:
                            return True
                        if e == OFF_BOARD or co[e] != NONE:
                            break
        return False

    def is_attacked(self, t, by):
        r = self.attacked(t, by)
        if self.paranoid:
            assert r == self.attacked_literal(t, by), ("attack test", t, by)
        return r

    def king_square(self, colour):
        pc, co = self.pc, self.co
        for s in range(64):
            if pc[s] == KING and co[s] == colour:
                return s
        return -1

    def in_check(self, colour):
        k = self.king_square(colour)
        if k < 0:
            return False
        return self.is_attacked(k, 1 - colour)

    # -- move generation ----------------------------------------------------

    def _add(self, n, frm, to, flags):
        """AddMove: append at index n, return the new end."""
        if flags & F_PAWN and ((self.side == WHITE and to >= 56) or (self.side == BLACK and to <= 7)):
            for promo in (KNIGHT, BISHOP, ROOK, QUEEN):
                self.mv_id[n] = make_id(frm, to, promo, flags | F_PROMO)
                self.mv_score[n] = 1000000 + promo
                n += 1
            return n
        self.mv_id[n] = make_id(frm, to, 0, flags)
        if flags & F_CAPTURE:
            self.mv_score[n] = 100000 + 10 * self.pc[to] - self.pc[frm]
        else:
            self.mv_score[n] = self.history[frm * 64 + to]
        return n + 1

    def _check_ply(self):
        if self.ply > ENGINE_PLIES - 2:
            raise ModelLimit("generation at ply %d (past the engine's 32-ply arrays)" % self.ply)

    def gen_moves(self):
        self._check_ply()
        ply = self.ply
        n = self.list_start[ply]
        pc, co = self.pc, self.co
        side, xside = self.side, self.xside
        add = self._add
        # 1. pawns
        for s in range(64):
            if pc[s] != PAWN or co[s] != side:
                continue
            x = s & 7
            if side == WHITE:
                if x != 0 and co[s + 7] == BLACK:
                    n = add(n, s, s + 7, 17)
                if x != 7 and co[s + 9] == BLACK:
                    n = add(n, s, s + 9, 17)
                if co[s + 8] == NONE:
                    n = add(n, s, s + 8, 16)
                    if 8 <= s <= 15 and co[s + 16] == NONE:
                        n = add(n, s, s + 16, 24)
            else:
                if x != 0 and co[s - 9] == WHITE:
                    n = add(n, s, s - 9, 17)
                if x != 7 and co[s - 7] == WHITE:
                    n = add(n, s, s - 7, 17)
                if co[s - 8] == NONE:
                    n = add(n, s, s - 8, 16)
                    if 48 <= s <= 55 and co[s - 16] == NONE:
                        n = add(n, s, s - 16, 24)
        # 2. en passant
        n = self._gen_ep(n)
        # 3. pieces
        for s in range(64):
            p = pc[s]
            if p < KNIGHT or co[s] != side:
                continue
            for ray in RAY_LISTS[p][s]:
                for j in ray:
                    c = co[j]
                    if c == NONE:
                        n = add(n, s, j, 0)
                        continue
                    if c == xside:
                        n = add(n, s, j, 1)
                    break
        # 4. castling, by rights alone
        if side == WHITE:
            if self.castle & 1:
                n = add(n, 4, 6, 2)
            if self.castle & 2:
                n = add(n, 4, 2, 2)
        else:
            if self.castle & 4:
                n = add(n, 60, 62, 2)
            if self.castle & 8:
                n = add(n, 60, 58, 2)
        self.list_end[ply] = n
        self.list_start[ply + 1] = n

    def _gen_ep(self, n):
        e = self.ep
        if e == NO_SQUARE:
            return n
        pc, co = self.pc, self.co
        if self.side == WHITE:
            if e % 8 != 0 and pc[e - 9] == PAWN and co[e - 9] == WHITE:
                n = self._add(n, e - 9, e, 21)
            if e % 8 != 7 and pc[e - 7] == PAWN and co[e - 7] == WHITE:
                n = self._add(n, e - 7, e, 21)
        else:
            if e % 8 != 0 and pc[e + 7] == PAWN and co[e + 7] == BLACK:
                n = self._add(n, e + 7, e, 21)
            if e % 8 != 7 and pc[e + 9] == PAWN and co[e + 9] == BLACK:
                n = self._add(n, e + 9, e, 21)
        return n

    def gen_captures(self):
        self._check_ply()
        ply = self.ply
        n = self.list_start[ply]
        pc, co = self.pc, self.co
        side, xside = self.side, self.xside
        add = self._add
        for s in range(64):
            if pc[s] != PAWN or co[s] != side:
                continue
            x = s & 7
            if side == WHITE:
                if x != 0 and co[s + 7] == BLACK:
                    n = add(n, s, s + 7, 17)
                if x != 7 and co[s + 9] == BLACK:
                    n = add(n, s, s + 9, 17)
            else:
                if x != 0 and co[s - 9] == WHITE:
                    n = add(n, s, s - 9, 17)
                if x != 7 and co[s - 7] == WHITE:
                    n = add(n, s, s - 7, 17)
        for s in range(64):
            p = pc[s]
            if p < KNIGHT or co[s] != side:
                continue
            for ray in RAY_LISTS[p][s]:
                for j in ray:
                    c = co[j]
                    if c == NONE:
                        continue
                    if c == xside:
                        n = add(n, s, j, 1)
                    break
        n = self._gen_ep(n)
        self.list_end[ply] = n
        self.list_start[ply + 1] = n

    # -- make / take back ---------------------------------------------------

    def make_move(self, m):
        frm, to, promote, flags = m & 255, (m >> 8) & 255, (m >> 16) & 255, (m >> 24) & 255
        pc, co = self.pc, self.co
        S, O = self.side, self.xside
        pk = self.piece_keys
        K = self.key
        if flags & F_CASTLE:
            ks = self.king_square(S)
            if ks >= 0 and self.is_attacked(ks, O):
                return 0
            if to == 6:
                empty, safe, rfrom, rto = (5, 6), (5, 6), 7, 5
            elif to == 2:
                empty, safe, rfrom, rto = (1, 2, 3), (2, 3), 0, 3
            elif to == 62:
                empty, safe, rfrom, rto = (61, 62), (61, 62), 63, 61
            elif to == 58:
                empty, safe, rfrom, rto = (57, 58, 59), (58, 59), 56, 59
            else:
                raise ModelLimit("castling to an unexpected square")
            for sq in empty:
                if co[sq] != NONE:
                    return 0
            for sq in safe:
                if self.is_attacked(sq, O):
                    return 0
            rp, rc = pc[rfrom], co[rfrom]
            pc[rto], co[rto] = rp, rc
            pc[rfrom], co[rfrom] = EMPTY, NONE
            if rp != EMPTY:
                K ^= pk[rp][rc][rto] ^ pk[rp][rc][rfrom]
            else:
                raise ModelLimit("castling without a rook on the corner")
        if self.hply >= UNDO_RECORDS:
            raise ModelLimit("more than 800 undo records")
        self.undo[self.hply] = (m, pc[to], self.castle, self.ep, self.fifty, self.key)
        old_ep, old_castle, old_fifty = self.ep, self.castle, self.fifty
        if flags & F_DOUBLE:
            new_ep = to - 8 if S == WHITE else to + 8
        else:
            new_ep = NO_SQUARE
        if new_ep != old_ep:
            K ^= self.ep_keys[old_ep] ^ self.ep_keys[new_ep]
        new_castle = old_castle & CASTLE_MASK[frm] & CASTLE_MASK[to]
        if new_castle != old_castle:
            K ^= self.castle_keys[old_castle] ^ self.castle_keys[new_castle]
        new_fifty = 0 if flags & (F_CAPTURE | F_PAWN) else old_fifty + 1
        if flags & F_CAPTURE and not flags & F_EP:
            K ^= pk[pc[to]][co[to]][to]
        pc[to], co[to] = pc[frm], co[frm]
        pc[frm], co[frm] = EMPTY, NONE
        K ^= pk[pc[to]][co[to]][frm]
        if flags & F_PROMO:
            pc[to] = promote
        K ^= pk[pc[to]][co[to]][to]
        if flags & F_EP:
            cap = to - 8 if S == WHITE else to + 8
            K ^= pk[pc[cap]][co[cap]][cap]
            pc[cap], co[cap] = EMPTY, NONE
        K ^= self.side_key
        ks = self.king_square(S)
        if ks >= 0 and self.is_attacked(ks, O):
            self._restore_board(self.undo[self.hply], S, O)
            return 0
        self.side, self.xside = O, S
        self.fifty, self.castle, self.ep = new_fifty, new_castle, new_ep
        self.hply += 1
        self.ply += 1
        if self.ply > self.deepest_ply:
            self.deepest_ply = self.ply
        if self.paranoid:
            new_key = self.compute_key()
            assert new_key == K, "board_key == new_key"
            K = new_key
        self.key = K
        return 1

    def _restore_board(self, rec, S, O):
        m, captured = rec[0], rec[1]
        frm, to, flags = m & 255, (m >> 8) & 255, (m >> 24) & 255
        pc, co = self.pc, self.co
        co[frm] = S
        pc[frm] = PAWN if flags & F_PROMO else pc[to]
        if flags & F_CAPTURE:
            pc[to], co[to] = captured, O
        else:
            pc[to], co[to] = EMPTY, NONE
        if flags & F_CASTLE:
            rook = {6: (7, 5), 2: (0, 3), 62: (63, 61), 58: (56, 59)}[to]
            pc[rook[0]], co[rook[0]] = ROOK, S
            pc[rook[1]], co[rook[1]] = EMPTY, NONE
        if flags & F_EP:
            pc[to], co[to] = EMPTY, NONE
            cap = to - 8 if S == WHITE else to + 8
            pc[cap], co[cap] = PAWN, O

    def take_back(self):
        if self.hply == 0:
            return
        self.ply -= 1
        self.side, self.xside = self.xside, self.side
        self.hply -= 1
        rec = self.undo[self.hply]
        self.ep, self.fifty, self.castle, self.key = rec[3], rec[4], rec[2], rec[5]
        self._restore_board(rec, self.side, self.xside)

    def is_legal(self, m):
        r = self.make_move(m)
        if r and self.hply > 0:
            self.take_back()
        return r

    # -- game end and repetition -------------------------------------------

    def repetition_count(self):
        if self.fifty <= 3:
            return 0
        c = [0] * 64
        n = 0
        count = 0
        lo = max(self.hply - self.fifty - 1, 0)
        for i in range(self.hply - 1, lo - 1, -1):
            m = self.undo[i][0]
            frm, to = m & 255, (m >> 8) & 255
            c[frm] += 1
            n += 1 if c[frm] != 0 else -1
            c[to] -= 1
            n += 1 if c[to] != 0 else -1
            if n == 0:
                count += 1
        return count

    def check_game_end(self):
        """Returns the result line, or None when the game goes on."""
        self.ply = 0
        self.gen_moves()
        legal = False
        for i in range(self.list_start[0], self.list_end[0]):
            if self.make_move(self.mv_id[i]):
                self.take_back()
                legal = True
                break
        if not legal:
            if self.in_check(self.side):
                return "0-1 {-Black mates-}" if self.side == WHITE else "1-0 {-White mates-}"
            return "1/2-1/2 {-Stalemate-}"
        if self.repetition_count() == 3:
            return "1/2-1/2 {Draw by repetition}"
        if self.fifty >= 100:
            return "1/2-1/2 {Draw by fifty move rule}"
        return None

    # -- evaluation ---------------------------------------------------------

    def evaluate(self):
        pc, co = self.pc, self.co
        pv = self.piece_value
        mat = [0, 0]
        pos = [0, 0]
        pawn_count = [0, 0]
        on_file = [[0] * 10, [0] * 10]
        front = [[NO_PAWN] * 10, [NO_PAWN] * 10]
        kings = []
        for s in range(64):
            c = co[s]
            if c == NONE:
                continue
            p = pc[s]
            mat[c] += pv[p]
            if p <= BISHOP:
                pos[c] += PST[p][c][s]
                if p == PAWN:
                    f = (s & 7) + 1
                    on_file[c][f] += 1
                    pawn_count[c] += 1
                    r = (s >> 3) if c == WHITE else 7 - (s >> 3)
                    if r > front[c][f]:
                        front[c][f] = r
            elif p == KING:
                kings.append((s, c))
        endgame = mat[0] < 1200 or mat[1] < 1200
        for s, c in kings:
            pos[c] += KING_END_PST[c][s] if endgame else KING_PST[c][s]
        for c in (0, 1):
            if pawn_count[c] == 0:
                continue
            of, fr = on_file[c], front[c]
            none_enemy = pawn_count[1 - c] == 0
            v = 0
            for i in range(1, 9):
                n = of[i]
                if n > 0:
                    v += 50 - 50 * n
                    if of[i - 1] == 0 and of[i + 1] == 0:
                        v -= 30
                if none_enemy:
                    v += 50
                if -1 <= fr[i - 1] - fr[i] <= 1:
                    v += 10
            pos[c] += v
        total = [mat[0] + pos[0], mat[1] + pos[1]]
        if endgame:
            total[0] += self.king_safety(WHITE)
            total[1] += self.king_safety(BLACK)
        return total[0] - total[1] if self.side == WHITE else total[1] - total[0]

    def king_safety(self, c):
        k = self.king_square(c)
        if k < 0:
            raise ModelLimit("king safety without a king")
        o = 1 - c
        v = 0
        for n in KING_NEIGHBOURS[k]:
            if n == OFF_BOARD:
                v -= 5
                continue
            if self.is_attacked(n, o):
                v -= 15
            if self.co[n] == c:
                v += 10
        return v

    # -- transposition table -----------------------------------------------

    def probe(self, alpha, beta):
        slot = self.tt.get(self.key % self.table_size)
        if slot is None or slot[0] != self.key:
            return TT_MISS
        if self.hply > slot[1]:
            return TT_MISS
        return slot[2]  # only exact entries are ever stored

    def store(self, value):
        self.tt[self.key % self.table_size] = (self.key, self.hply, value)

    # -- search -------------------------------------------------------------

    def _select(self, i, end):
        ids, scores = self.mv_id, self.mv_score
        best = -20000
        bi = i
        for j in range(i, end):
            if scores[j] > best:
                best = scores[j]
                bi = j
        if bi != i:
            ids[i], ids[bi] = ids[bi], ids[i]
            scores[i], scores[bi] = scores[bi], scores[i]
        return ids[i]

    def alphabeta(self, depth, alpha, beta):
        self.abnodes += 1
        ply = self.ply
        self.pv_length[ply] = ply
        if depth <= 0:
            v = self.probe(alpha, beta)
            if v != TT_MISS:
                return v
            v = self.quiesce(alpha, beta, 50)
            self.store(v)
            return v
        if ply > 0 and self.fifty > 3 and self.repetition_count() != 0:
            return 0
        self.gen_moves()
        start, end = self.list_start[ply], self.list_end[ply]
        ids, scores = self.mv_id, self.mv_score
        if self.follow_pv:
            target = self.pv[0][ply]
            for i in range(start, end):
                if ids[i] == target:
                    scores[i] += 10000000
                    break
            else:
                self.follow_pv = False
        legal = False
        pv, pv_length, history = self.pv, self.pv_length, self.history
        for i in range(start, end):
            m = self._select(i, end)
            if not self.make_move(m):
                continue
            score = -self.alphabeta(depth - 1, -beta, -alpha)
            self.take_back()
            if score >= beta:
                return beta
            if score > alpha:
                alpha = score
                history[(m & 255) * 64 + ((m >> 8) & 255)] += depth
                row, child = pv[ply], pv[ply + 1]
                row[ply] = m
                for j in range(ply + 1, pv_length[ply + 1]):
                    row[j] = child[j]
                pv_length[ply] = pv_length[ply + 1]
            legal = True
        if not legal:
            return ply - 10000 if self.in_check(self.side) else 0
        if self.fifty >= 100:
            return 0
        return alpha

    def quiesce(self, alpha, beta, depth):
        self.qnodes += 1
        e = self.evaluate()
        if depth < 1:
            return e
        ply = self.ply
        if ply > self.max_ply:
            self.max_ply = ply
        if e >= beta:
            return beta
        if e > alpha:
            alpha = e
        self.gen_captures()
        start, end = self.list_start[ply], self.list_end[ply]
        for i in range(start, end):
            m = self._select(i, end)
            if not self.make_move(m):
                continue
            if self.ply > self.max_ply:
                self.max_ply = self.ply
            s = -self.quiesce(-beta, -alpha, depth - 1)
            self.take_back()
            if s >= beta:
                return beta
            if s > alpha:
                alpha = s
        return alpha

    def think(self):
        """Think in protocol mode; returns the list of iterations as
        (depth, score, nodes, [pv move texts])."""
        for row in self.pv:
            for j in range(len(row)):
                row[j] = 0
        self.history = [0] * 4096
        self.ply = 0
        self.abnodes = self.qnodes = self.max_ply = 0
        # The book is consulted while hply <= 20, but without a book file
        # the probe finds nothing and the search runs.
        iterations = []
        if self.max_time <= 0 and self.max_depth >= 1:
            # A spent budget: the first alpha-beta node reads the clock
            # (node 1 passes the 5.05 mask; 5.04 reads it at every node),
            # finds the deadline passed and abandons the iteration at once.
            return iterations
        if self.max_depth > 12 or (self.max_depth >= 1 and self.max_time < 2000):
            raise ModelLimit("search bounded by the clock, not by the depth (max_depth %d, "
                             "max_time %d ms)" % (self.max_depth, self.max_time))
        depth = 1
        while depth <= self.max_depth:
            self.follow_pv = True
            score = self.alphabeta(depth, -200000, 200000)
            line = [move_text(self.pv[0][j]) for j in range(self.pv_length[0])]
            iterations.append((depth, score, self.abnodes + self.qnodes, line))
            self.abnodes = self.qnodes = 0
            depth += 1
        return iterations

    # -- move text ----------------------------------------------------------

    def match_text(self, text):
        """Coordinate text against the moves of ply 0 (just generated)."""
        if len(text) < 4:
            return 0
        frm = (ord(text[0]) - ord('a')) + 8 * (ord(text[1]) - ord('1'))
        to = (ord(text[2]) - ord('a')) + 8 * (ord(text[3]) - ord('1'))
        for i in range(self.list_start[0], self.list_end[0]):
            m = self.mv_id[i]
            if id_from(m) == frm and id_to(m) == to:
                if id_flags(m) & F_PROMO:
                    c = text[4] if len(text) > 4 else "\n"
                    off = {"n": 0, "b": 1, "r": 2}.get(c, 3)
                    return self.mv_id[i + off]
                return m
        return 0

    def legal_moves(self):
        self.ply = 0
        self.gen_moves()
        out = []
        for i in range(self.list_start[0], self.list_end[0]):
            m = self.mv_id[i]
            if self.is_legal(m):
                out.append(m)
        return out

    def san_to_move(self, san):
        """Resolve one SAN move in the current position; 0 when it names no
        legal move or is ambiguous."""
        s = san.strip()
        s = re.sub(r"[+#!?]+$", "", s)
        legal = self.legal_moves()
        if s in ("O-O", "0-0", "O-O-O", "0-0-0"):
            to = {WHITE: (6, 2), BLACK: (62, 58)}[self.side][0 if len(s) == 3 else 1]
            cands = [m for m in legal if id_flags(m) & F_CASTLE and id_to(m) == to]
            return cands[0] if len(cands) == 1 else 0
        mt = re.fullmatch(r"([KQRBN])?([a-h])?([1-8])?x?([a-h][1-8])(?:=?([QRBNqrbn]))?", s)
        if not mt:
            return 0
        piece = "PNBRQK".index(mt.group(1)) + 1 if mt.group(1) else PAWN
        ffile, frank, dest, promo = mt.group(2), mt.group(3), mt.group(4), mt.group(5)
        to = (ord(dest[0]) - ord('a')) + 8 * (ord(dest[1]) - ord('1'))
        cands = []
        for m in legal:
            f = id_from(m)
            if id_to(m) != to or self.pc[f] != piece or id_flags(m) & F_CASTLE:
                continue
            if ffile and f % 8 != ord(ffile) - ord('a'):
                continue
            if frank and f // 8 != ord(frank) - ord('1'):
                continue
            if id_flags(m) & F_PROMO:
                want = "PNBRQK".index(promo.upper()) + 1 if promo else QUEEN
                if id_promote(m) != want:
                    continue
            cands.append(m)
        return cands[0] if len(cands) == 1 else 0


# ---------------------------------------------------------------------------
# PGN reading (enough for ordinary game files)
# ---------------------------------------------------------------------------

def pgn_games(path):
    """Yields (tags, [san...]) for every game of the file."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    text = text.lstrip("\ufeff")
    tags = {}
    moves_text = []
    games = []

    def flush():
        if tags or moves_text:
            games.append((dict(tags), " ".join(moves_text)))

    in_moves = False
    for line in text.splitlines():
        st = line.strip()
        if st.startswith("[") and st.endswith("]"):
            if in_moves:
                flush()
                tags.clear()
                moves_text.clear()
                in_moves = False
            mt = re.match(r'\[(\w+)\s+"(.*)"\]', st)
            if mt:
                tags[mt.group(1)] = mt.group(2)
        else:
            if st:
                in_moves = True
            moves_text.append(line)
    flush()
    for t, mv in games:
        yield t, san_tokens(mv)


def san_tokens(movetext):
    out = []
    i = 0
    depth = 0
    n = len(movetext)
    while i < n:
        ch = movetext[i]
        if ch == "{":
            j = movetext.find("}", i)
            i = n if j < 0 else j + 1
            continue
        if ch == ";":
            j = movetext.find("\n", i)
            i = n if j < 0 else j + 1
            continue
        if ch == "(":
            depth += 1
            i += 1
            continue
        if ch == ")":
            depth -= 1
            i += 1
            continue
        if ch.isspace():
            i += 1
            continue
        j = i
        while j < n and not movetext[j].isspace() and movetext[j] not in "{}();":
            j += 1
        tok = movetext[i:j]
        i = j
        if depth > 0:
            continue
        tok = re.sub(r"^\d+\.+", "", tok)
        if not tok or tok.startswith("$") or tok in ("1-0", "0-1", "1/2-1/2", "*"):
            continue
        if re.fullmatch(r"\d+\.*", tok):
            continue
        out.append(tok)
    return out


# ---------------------------------------------------------------------------
# Cases and the xboard session model
# ---------------------------------------------------------------------------

class CaseSkipped(Exception):
    pass


def read_cases(path):
    """Case file: '[name]' starts a case; the lines below are xboard input
    after the preamble "xboard", "protover 2", "new", "force"; "quit" is
    appended.  Directives:
      @san MOVE...          SAN moves resolved in the model's position
      @pgn FILE GAME PLIES  the first PLIES half-moves of game GAME (1-based)
                            of a PGN file in the data folder
      @pick K...            each K plays the K-th legal move (0-based, in
                            generation order, modulo their number)
      @coord TEXT...        each word is sent as an input line of its own
      @editions 505 504     restrict the case to these editions
      @quick                the case belongs to the short set (--quick)
    Lines starting with '#' are comments."""
    cases = []
    cur = None
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.rstrip("\n")
            st = line.strip()
            if not st or st.startswith("#"):
                continue
            if st.startswith("[") and st.endswith("]"):
                cur = {"name": st[1:-1], "lines": [], "editions": (505, 504)}
                cases.append(cur)
                continue
            if cur is None:
                raise SystemExit("%s: line outside a case: %s" % (path, line))
            if st.startswith("@editions"):
                cur["editions"] = tuple(int(x) for x in st.split()[1:])
                continue
            if st == "@quick":
                cur["quick"] = True
                continue
            cur["lines"].append(st)
    return cases


def expand_directive(line, data_dir, pgn_cache):
    """Turns a directive into the moves to play one by one: SAN text, or
    "#pick:K" and "#line:TEXT" entries."""
    words = line.split()
    if words[0] == "@san":
        return words[1:]
    if words[0] == "@pick":
        return ["#pick:" + w for w in words[1:]]
    if words[0] == "@coord":
        return ["#line:" + w for w in words[1:]]
    if words[0] == "@pgn":
        fname, game, plies = words[1], int(words[2]), int(words[3])
        path = os.path.join(data_dir, "pgn", fname) if data_dir else None
        if not path or not os.path.exists(path):
            raise CaseSkipped("data file %s not found" % fname)
        if path not in pgn_cache:
            pgn_cache[path] = list(pgn_games(path))
        games = pgn_cache[path]
        if game < 1 or game > len(games):
            raise SystemExit("%s has no game %d" % (fname, game))
        tags, sans = games[game - 1]
        if "FEN" in tags:
            raise SystemExit("%s game %d starts from a set-up position" % (fname, game))
        if plies > len(sans):
            raise SystemExit("%s game %d has only %d half-moves" % (fname, game, len(sans)))
        return sans[:plies]
    raise SystemExit("unknown directive: " + line)


def scan_ints(words, count):
    """What sscanf with count %d conversions reads from the words: the
    leading integers, stopping at the first that does not convert."""
    out = []
    for w in words[:count]:
        mt = re.match(r"[+-]?\d+", w)
        if not mt:
            break
        out.append(int(mt.group(0)))
        if mt.end() != len(w):
            break
    return out


def c_div(a, b):
    """Integer division truncating toward zero, as in C."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def model_session(edition, case, data_dir, pgn_cache=None, paranoid=False, log=None):
    """Runs the xboard driver model over the case.  Returns (input_lines,
    events, model); events are ('search', iterations), ('move', text),
    ('result', text), ('error', word), ('nomove',)."""
    pgn_cache = {} if pgn_cache is None else pgn_cache
    model = Model(edition, paranoid=paranoid)
    inputs = ["xboard", "protover 2", "new", "force"]
    events = []
    engine_side = 2  # "new" then "force"
    depth_fixed = False
    time_increment = 0
    pending = list(case["lines"]) + ["quit"]
    san_queue = []

    def game_end_check():
        nonlocal engine_side
        r = model.check_game_end()
        if r is not None:
            events.append(("result", r))
            model.new_game(1)
            engine_side = 2

    while True:
        if model.side == engine_side:
            game_end_check()
            t0 = time.time()
            its = model.think()
            if log:
                log("    model search: %d iterations, %d nodes, %.1fs" %
                    (len(its), sum(i[2] for i in its), time.time() - t0))
            events.append(("search", its))
            best = model.pv[0][0]
            if best == 0:
                events.append(("nomove",))
                engine_side = 2
            else:
                events.append(("move", move_text(best)))
                model.make_move(best)
                model.ply = 0
                game_end_check()
            continue
        if san_queue and san_queue[0].startswith("#line:"):
            line = san_queue.pop(0)[6:]
        elif san_queue:
            san = san_queue.pop(0)
            if san.startswith("#pick:"):
                legal = model.legal_moves()
                k = int(san[6:])
                m = legal[k % len(legal)] if legal else 0
            else:
                m = model.san_to_move(san)
            if not m:
                raise SystemExit("case %s: SAN move %s does not resolve (after %s)" %
                                 (case["name"], san, " ".join(inputs[4:])))
            line = move_text(m)
        elif pending:
            line = pending.pop(0)
            if line.startswith("@"):
                san_queue.extend(expand_directive(line, data_dir, pgn_cache))
                continue
        else:
            break
        inputs.append(line)
        words = line.split()
        if not words:
            continue
        cmd = words[0]
        if cmd == "quit":
            break
        if cmd == "new":
            model.new_game(1)
            engine_side = 1
        elif cmd == "force":
            engine_side = 2
        elif cmd == "white":
            model.side, model.xside, model.ply, model.hply = WHITE, BLACK, 0, 0
            model.key = model.compute_key()
            engine_side = 1
        elif cmd == "black":
            model.side, model.xside, model.ply, model.hply = BLACK, WHITE, 0, 0
            model.key = model.compute_key()
            engine_side = 0
        elif cmd in ("sd", "st", "time"):
            v = scan_ints(words[1:], 1)
            if not v:
                raise ModelLimit("'%s' without its number" % line)
            if cmd == "sd":
                model.max_depth = v[0]
                model.max_time = 1000000
                depth_fixed = True
            elif cmd == "st":
                model.max_time = v[0] * 1000
                model.max_depth = 10000
            else:
                model.max_time = time_increment * 1000 + c_div(v[0], 20) * 10
                if not depth_fixed:
                    model.max_depth = 32
        elif cmd == "level":
            v = scan_ints(words[1:], 3)
            if len(v) == 3:
                time_increment = v[2]
        elif cmd == "go":
            engine_side = model.side
        elif cmd == "undo":
            if model.hply > 0:
                model.take_back()
                model.ply = 0
        elif cmd == "remove":
            if model.hply >= 2:
                model.take_back()
                model.take_back()
                model.ply = 0
        elif cmd in ("xboard", "protover", "post", "nopost", "hard", "easy", "random",
                     "computer", "name", "accepted", "rejected", "otim", "ics", "level",
                     "time", "st", "variant", "told", "hint"):
            if cmd in ("hint", "told"):
                raise SystemExit("the model does not handle '%s'" % cmd)
        else:
            model.ply = 0
            model.gen_moves()
            m = model.match_text(line)
            if not m or not model.make_move(m):
                events.append(("error", cmd))
            else:
                model.ply = 0
                game_end_check()
    return inputs, events, model


# ---------------------------------------------------------------------------
# The real engine
# ---------------------------------------------------------------------------

THINK_RE = re.compile(r"^(\d+) (-?\d+) (\d+) (\d+)((?: \S+)*)$")


def engine_session(engine, inputs, timeout=300):
    with tempfile.TemporaryDirectory(prefix="skerry_model_") as work:
        proc = subprocess.run([os.path.abspath(engine)], input="\n".join(inputs) + "\n",
                              capture_output=True, text=True, cwd=work, timeout=timeout)
    events = []
    cur = None
    for line in proc.stdout.splitlines():
        mt = THINK_RE.match(line)
        if mt:
            if cur is None:
                cur = []
                events.append(("search", cur))
            cur.append((int(mt.group(1)), int(mt.group(2)), int(mt.group(4)),
                        mt.group(5).split()))
            continue
        if line.startswith("move "):
            if cur is None:
                events.append(("search", []))
            cur = None
            events.append(("move", line[5:].strip()))
        elif line.startswith("(no legal moves)"):
            if cur is None:
                events.append(("search", []))
            cur = None
            events.append(("nomove",))
        elif re.match(r"^(1-0|0-1|1/2-1/2) \{", line):
            events.append(("result", line.strip()))
        elif line.startswith("Error (unknown command): "):
            events.append(("error", line[len("Error (unknown command): "):].strip()))
    return events, proc.returncode


def fmt_iteration(it):
    return "depth %d score %d nodes %d pv %s" % (it[0], it[1], it[2], " ".join(it[3]))


def compare_events(model_events, engine_events):
    """Returns None when equal, else a description of the first difference."""
    search_no = 0
    for k in range(max(len(model_events), len(engine_events))):
        me = model_events[k] if k < len(model_events) else None
        ee = engine_events[k] if k < len(engine_events) else None
        if me is None or ee is None:
            return "event %d: model %r, engine %r" % (k, me, ee)
        if me[0] != ee[0]:
            return "event %d: model %r, engine %r" % (k, me[:2], ee[:2])
        if me[0] == "search":
            search_no += 1
            mi, ei = me[1], ee[1]
            for d in range(max(len(mi), len(ei))):
                a = mi[d] if d < len(mi) else None
                b = ei[d] if d < len(ei) else None
                if a != b:
                    return ("search %d, iteration %d:\n      model:  %s\n      engine: %s" %
                            (search_no, d + 1, fmt_iteration(a) if a else "(none)",
                             fmt_iteration(b) if b else "(none)"))
        elif me != ee:
            return "event %d (after search %d): model %r, engine %r" % (k, search_no, me, ee)
    return None


def default_data_dir():
    env = os.environ.get("SKERRY_DATA_DIR")
    if env:
        return env
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.normpath(os.path.join(here, "..", "..", "..", "shared", "data"))


def cmd_compare(args):
    cases = read_cases(args.cases)
    if args.case:
        cases = [c for c in cases if c["name"] in args.case]
    if args.quick:
        cases = [c for c in cases if c.get("quick")]
    return run_cases(args, cases)


def cmd_sweep(args):
    """Many positions of real games at a small depth, two searches each."""
    path = os.path.join(args.data, "pgn", args.pgn)
    if not os.path.exists(path):
        print("SKIP: %s not found" % path)
        return 77
    cases = []
    for g, (tags, sans) in enumerate(pgn_games(path), 1):
        if g > args.games:
            break
        if "FEN" in tags:
            continue
        for plies in range(args.first, len(sans) - 1, args.step):
            cases.append({"name": "%s-%d-%d" % (args.pgn, g, plies), "editions": (505, 504),
                          "lines": ["@pgn %s %d %d" % (args.pgn, g, plies),
                                    "sd %d" % args.depth, "go", "go"]})
    return run_cases(args, cases)


def run_cases(args, cases):
    failures = 0
    ran = 0
    skipped = 0
    pgn_cache = {}
    for case in cases:
        if args.edition not in case["editions"]:
            continue
        t0 = time.time()
        try:
            inputs, mev, _ = model_session(args.edition, case, args.data, pgn_cache,
                                           paranoid=args.paranoid)
        except CaseSkipped as e:
            print("SKIP %s [%d]: %s" % (case["name"], args.edition, e))
            skipped += 1
            continue
        except ModelLimit as e:
            print("UNDEFINED %s [%d]: %s" % (case["name"], args.edition, e))
            skipped += 1
            continue
        t1 = time.time()
        eev, rc = engine_session(args.engine, inputs)
        t2 = time.time()
        ran += 1
        diff = compare_events(mev, eev)
        nodes = sum(it[2] for ev in mev if ev[0] == "search" for it in ev[1])
        if diff is None and rc != 0:
            diff = "engine exit code %d" % rc
        if diff is None:
            print("ok   %s [%d]: %d searches, %d nodes (model %.1fs, engine %.2fs)" %
                  (case["name"], args.edition, sum(1 for e in mev if e[0] == "search"),
                   nodes, t1 - t0, t2 - t1))
        else:
            failures += 1
            print("DIFF %s [%d]: %s" % (case["name"], args.edition, diff))
            if args.verbose:
                print("    input: " + " | ".join(inputs))
    print("%d passed, %d failed, %d skipped" % (ran - failures, failures, skipped))
    if failures:
        return 1
    if ran == 0:
        return 77
    return 0


def cmd_show(args):
    cases = [c for c in read_cases(args.cases) if c["name"] in args.case]
    for case in cases:
        inputs, mev, _ = model_session(args.edition, case, args.data, paranoid=args.paranoid,
                                       log=print)
        print("input:", " | ".join(inputs))
        for ev in mev:
            if ev[0] == "search":
                for it in ev[1]:
                    print("  " + fmt_iteration(it))
            else:
                print(" ", *ev)
    return 0


def cmd_selftest(_args):
    """Checks the model against the reference numbers of the rules."""
    ok = True

    def check(what, got, want):
        nonlocal ok
        if got != want:
            ok = False
            print("FAIL %s: got %r, want %r" % (what, got, want))

    g = draws_505()
    check("first draws", [next(g) for _ in range(5)], [7584, 19164, 25795, 22125, 5828])
    m = Model(505, paranoid=True)
    check("pawn a1 key", m.piece_keys[PAWN][WHITE][0], 0x4ACDB930E56E1DA0)
    check("initial key", m.key, 6568578684832526430)
    for san, want in (("e4", 6584812993833740978), ("e5", 2803384960757918780),
                      ("Nf3", 9438257680324368279)):
        m.make_move(m.san_to_move(san))
        m.ply = 0
        check("key after " + san, m.key, want)
    check("fifty after Nf3", m.fifty, 1)
    m = Model(505)
    m.gen_moves()
    check("initial moves", [move_text(m.mv_id[i]) for i in range(22)],
          "a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 g2g3 g2g4 h2h3 h2h4 "
          "b1c3 b1a3 g1h3 g1f3 e1g1 e1c1".split())
    check("initial eval", m.evaluate(), 0)
    check("e2e4 id", make_id(12, 28, 0, 24), 402660364)
    check("e7e8r id", make_id(52, 60, 4, 48), 805583924)
    # K+P vs K
    m = Model(505)
    m.pc, m.co = [EMPTY] * 64, [NONE] * 64
    for s, p, c in ((4, KING, WHITE), (28, PAWN, WHITE), (60, KING, BLACK)):
        m.pc[s], m.co[s] = p, c
    check("KP v K eval", m.evaluate(), 545)
    m = Model(505)
    for san in "Nf3 Nf6 Ng1 Ng8".split():
        m.make_move(m.san_to_move(san))
    check("repetition after Nf3 Nf6 Ng1 Ng8", m.repetition_count(), 1)
    for san in "Nf3 Nf6 Ng1 Ng8 Nf3 Nf6 Ng1 Ng8".split():
        m.make_move(m.san_to_move(san))
    check("repetition count 3", m.repetition_count(), 3)
    check("draw by repetition", m.check_game_end(), "1/2-1/2 {Draw by repetition}")
    m = Model(505)
    for san in "f3 e5 g4 Qh4".split():
        m.make_move(m.san_to_move(san))
    check("fool's mate", m.check_game_end(), "0-1 {-Black mates-}")
    # The outward attack test agrees with the literal scan.
    m = Model(504, paranoid=True)
    for san in "e4 d5 exd5 Qxd5 Nc3 Qa5 d4 c6 Nf3 Bg4 Be2 e6 O-O Nf6".split():
        mv = m.san_to_move(san)
        check("resolve " + san, mv != 0, True)
        m.make_move(mv)
        m.ply = 0
    m.max_depth = 3
    m.think()
    print("selftest", "passed" if ok else "FAILED")
    return 0 if ok else 1


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    sub = ap.add_subparsers(dest="cmd", required=True)
    for name in ("compare", "show", "sweep"):
        p = sub.add_parser(name)
        p.add_argument("--edition", type=int, choices=(505, 504), required=True)
        if name == "sweep":
            p.add_argument("--pgn", required=True, help="file name in the data folder's pgn/")
            p.add_argument("--games", type=int, default=10)
            p.add_argument("--first", type=int, default=10)
            p.add_argument("--step", type=int, default=10)
            p.add_argument("--depth", type=int, default=3)
        else:
            p.add_argument("--cases", required=True)
            p.add_argument("--case", action="append")
        if name == "compare":
            p.add_argument("--quick", action="store_true", help="only the cases marked @quick")
        p.add_argument("--data", default=default_data_dir())
        p.add_argument("--paranoid", action="store_true",
                       help="cross-check the attack test and the key at every move")
        if name in ("compare", "sweep"):
            p.add_argument("--engine", required=True)
            p.add_argument("--verbose", action="store_true")
    sub.add_parser("selftest")
    args = ap.parse_args()
    if args.cmd == "compare":
        return cmd_compare(args)
    if args.cmd == "sweep":
        return cmd_sweep(args)
    if args.cmd == "show":
        if not args.case:
            ap.error("show needs --case")
        return cmd_show(args)
    return cmd_selftest(args)


if __name__ == "__main__":
    sys.exit(main())
