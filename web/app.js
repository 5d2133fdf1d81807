// The page: a game against the engine, or analysis of any position, with
// the engine in a worker (engine/skerry-worker.js) that speaks UCI, one line
// per message. chess.js keeps the page's own game: legal moves, SAN, the
// draws and PGN; the engine only ever sees "position" and "go".
import { Chessboard, COLOR, INPUT_EVENT_TYPE, BORDER_TYPE } from './vendor/cm-chessboard/src/Chessboard.js';
import { Markers, MARKER_TYPE } from './vendor/cm-chessboard/src/extensions/markers/Markers.js';
import { PromotionDialog } from './vendor/cm-chessboard/src/extensions/promotion-dialog/PromotionDialog.js';
import { Chess, validateFen } from './vendor/chess.js/chess.js';

const FULL_STRENGTH_ELO = 1650;  // the top of the engine's UCI_Elo scale
const START_FEN = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
const $ = (id) => document.getElementById(id);

// ---- The engine ----------------------------------------------------------

// One search at a time: a new one starts only after the previous one's
// "bestmove", so that every best move is known to belong to its "go". A
// search the page no longer wants (take back, new game) is stopped and its
// move dropped.
class Engine {
  constructor(url) {
    this.worker = new Worker(url);
    this.worker.onmessage = (e) => this.onLine(String(e.data));
    this.waiters = [];
    this.current = null;  // the running search
    this.next = null;     // the search to start after it
    this.name = '';
  }
  send(line) { this.worker.postMessage(line); }
  // Resolves on the first line that starts with `word`.
  expect(word) { return new Promise((resolve) => this.waiters.push({ word, resolve })); }
  async start() {
    this.send('uci');
    await this.expect('uciok');
    this.send('setoption name BookFile value /book.bin');
    this.send('isready');
    await this.expect('readyok');
  }
  onLine(line) {
    const i = this.waiters.findIndex((w) => line === w.word || line.startsWith(w.word + ' '));
    if (i >= 0) this.waiters.splice(i, 1)[0].resolve(line);
    if (line.startsWith('id name ')) this.name = line.slice(8);
    if (line.startsWith('info string the engine needs')) $('status').textContent = 'The engine cannot start: ' + line.slice(12);
    const s = this.current;
    if (s === null) return;
    if (line.startsWith('info ')) {
      if (s.cancelled) return;
      if (line.startsWith('info string ')) {
        if (/ in book\.$/.test(line)) s.book = true;
        return;
      }
      const info = parseInfo(line);
      if (info) s.onInfo(info);
    } else if (line.startsWith('bestmove ')) {
      this.current = null;
      if (!s.cancelled) s.onBest(line.split(/\s+/)[1], s.book);
      if (this.next !== null) {
        const n = this.next;
        this.next = null;
        this.run(n);
      }
    }
  }
  // search: { setup: [lines], position, go, onInfo(info), onBest(move, fromBook) }
  search(search) {
    this.cancel();
    search.book = false;
    search.cancelled = false;
    if (this.current !== null) this.next = search;
    else this.run(search);
  }
  run(search) {
    this.current = search;
    for (const line of search.setup) this.send(line);
    this.send(search.position);
    this.send(search.go);
  }
  cancel() {
    this.next = null;
    if (this.current !== null && !this.current.cancelled) {
      this.current.cancelled = true;
      this.send('stop');
    }
  }
}

// The fields of an "info" line the page shows.
function parseInfo(line) {
  const t = line.split(/\s+/);
  const info = { multipv: 1 };
  for (let i = 1; i < t.length; ++i) {
    switch (t[i]) {
      case 'depth': info.depth = Number(t[++i]); break;
      case 'multipv': info.multipv = Number(t[++i]); break;
      case 'score':
        info.scoreKind = t[++i];
        info.score = Number(t[++i]);
        if (t[i + 1] === 'lowerbound' || t[i + 1] === 'upperbound') ++i;
        break;
      case 'pv': info.pv = t.slice(i + 1); i = t.length; break;
      case 'nodes': case 'nps': case 'time': case 'hashfull': case 'seldepth': ++i; break;
      default: break;
    }
  }
  return info.depth !== undefined && info.pv ? info : null;
}

// ---- The game ------------------------------------------------------------

const state = {
  game: new Chess(),
  startFen: START_FEN,
  player: 'w',
  analysing: false,
  thinking: false,
  inputOpen: false,   // the board takes a move
  lines: [],          // analysis lines by multipv - 1
  engineMoves: [],    // { ply, san, depth, book } of every engine move, for the page and its tests
  lastDepth: 0,
};

const board = new Chessboard($('board'), {
  position: START_FEN,
  assetsUrl: 'vendor/cm-chessboard/assets/',
  style: { borderType: BORDER_TYPE.thin, animationDuration: 150 },
  extensions: [{ class: Markers, props: { autoMarkers: MARKER_TYPE.square } }, { class: PromotionDialog }],
});
const engine = new Engine('engine/skerry-worker.js');

function uciOf(move) { return move.from + move.to + (move.promotion || ''); }

function positionCommand() {
  const moves = state.game.history({ verbose: true }).map(uciOf);
  const base = state.startFen === START_FEN ? 'position startpos' : 'position fen ' + state.startFen;
  return moves.length ? base + ' moves ' + moves.join(' ') : base;
}

function level() { return Number($('level').value); }

// The result and the reason when the game is over, else null.
function gameOver() {
  const g = state.game;
  if (g.isCheckmate()) return g.turn() === 'w' ? ['0-1', 'Checkmate: Black wins'] : ['1-0', 'Checkmate: White wins'];
  if (g.isStalemate()) return ['1/2-1/2', 'Stalemate: a draw'];
  if (g.isThreefoldRepetition()) return ['1/2-1/2', 'Draw by threefold repetition'];
  if (g.isDrawByFiftyMoves()) return ['1/2-1/2', 'Draw by the fifty-move rule'];
  if (g.isInsufficientMaterial()) return ['1/2-1/2', 'Draw: neither side can mate'];
  return null;
}

function showStatus() {
  const over = gameOver();
  const g = state.game;
  let text;
  if (over) text = over[1];
  else if (state.analysing) text = 'Analysis: ' + (g.turn() === 'w' ? 'White' : 'Black') + ' to move';
  else if (g.turn() === state.player) text = 'Your move' + (g.inCheck() ? ' (check)' : '');
  else text = 'The engine is thinking…';
  $('status').textContent = text;
  document.body.dataset.gameOver = over ? 'true' : 'false';
}

function showMoves() {
  const list = $('moves');
  list.textContent = '';
  const history = state.game.history();
  const blackFirst = new Chess(state.startFen).turn() === 'b';
  const sans = blackFirst ? ['…', ...history] : history;
  for (let i = 0; i < sans.length; i += 2) {
    const li = document.createElement('li');
    li.textContent = sans[i] + (sans[i + 1] ? ' ' + sans[i + 1] : '');
    list.appendChild(li);
  }
  list.scrollTop = list.scrollHeight;
}

// The board shows the game; moves are taken once its pieces have arrived
// (a click during the animation would be lost).
let shown = 0;
function refresh() {
  const generation = ++shown;
  board.disableMoveInput();
  state.inputOpen = false;
  board.setPosition(state.game.fen(), true).then(() => {
    if (generation === shown) enableInput();
  });
  board.removeMarkers();
  const last = state.game.history({ verbose: true }).at(-1);
  if (last) {
    board.addMarker(MARKER_TYPE.frame, last.from);
    board.addMarker(MARKER_TYPE.frame, last.to);
  }
  showMoves();
  showStatus();
}

function enableInput() {
  board.disableMoveInput();
  state.inputOpen = false;
  if (gameOver()) return;
  if (state.analysing) board.enableMoveInput(onInput);
  else if (state.game.turn() === state.player && !state.thinking) board.enableMoveInput(onInput, state.player === 'w' ? COLOR.white : COLOR.black);
  else return;
  state.inputOpen = true;
}

function onInput(event) {
  const g = state.game;
  if (event.type === INPUT_EVENT_TYPE.moveInputStarted) {
    const piece = g.get(event.squareFrom);
    return Boolean(piece) && piece.color === g.turn();
  }
  if (event.type !== INPUT_EVENT_TYPE.validateMoveInput) return undefined;
  const moves = g.moves({ square: event.squareFrom, verbose: true }).filter((m) => m.to === event.squareTo);
  if (moves.length === 0) return false;
  if (moves[0].promotion) {
    board.showPromotionDialog(event.squareTo, g.turn() === 'w' ? COLOR.white : COLOR.black, (result) => {
      if (result && result.piece) play({ from: event.squareFrom, to: event.squareTo, promotion: result.piece.charAt(1) });
      else refresh();
    });
    return true;
  }
  setTimeout(() => play({ from: event.squareFrom, to: event.squareTo }));
  return true;
}

function play(move) {
  state.game.move(move);
  afterMove();
}

// What follows any change of the game: the board, and the engine's next job.
function afterMove() {
  refresh();
  if (state.analysing) analyse();
  else if (!gameOver() && state.game.turn() !== state.player) engineMove();
}

function strengthSetup() {
  const elo = level();
  return elo >= FULL_STRENGTH_ELO
    ? ['setoption name UCI_LimitStrength value false']
    : ['setoption name UCI_LimitStrength value true', 'setoption name UCI_Elo value ' + elo];
}

function engineMove() {
  state.thinking = true;
  state.lastDepth = 0;
  showStatus();
  enableInput();
  $('engine-note').textContent = '';
  const ply = state.game.history().length;
  engine.search({
    setup: [...strengthSetup(), 'setoption name MultiPV value 1'],
    position: positionCommand(),
    go: 'go movetime ' + $('movetime').value,
    onInfo: (info) => {
      state.lastDepth = info.depth;
      showEval(info, state.game.turn());
    },
    onBest: (uci, book) => {
      state.thinking = false;
      const move = state.game.move({ from: uci.slice(0, 2), to: uci.slice(2, 4), promotion: uci[4] });
      state.engineMoves.push({ ply, san: move.san, depth: book ? 0 : state.lastDepth, book });
      $('engine-note').textContent = 'Engine played ' + move.san + (book ? ' (from its opening book)' : ' (depth ' + state.lastDepth + ')');
      refresh();
    },
  });
}

// ---- Analysis --------------------------------------------------------------

function scoreText(info, turn) {
  const s = turn === 'w' ? info.score : -info.score;  // White's view
  if (info.scoreKind === 'mate') return (s > 0 ? '#' : '#-') + Math.abs(info.score);
  return (s > 0 ? '+' : '') + (s / 100).toFixed(2);
}

function showEval(info, turn) {
  if (info.multipv !== 1) return;
  const s = turn === 'w' ? info.score : -info.score;
  const white = info.scoreKind === 'mate' ? (s > 0 ? 1 : 0) : 1 / (1 + Math.exp(-s / 250));
  $('eval-fill').style.height = (white * 100).toFixed(1) + '%';
  $('eval-text').textContent = scoreText(info, turn);
}

function sanLine(fen, pv) {
  const g = new Chess(fen);
  const out = [];
  for (const uci of pv) {
    try {
      const m = g.move({ from: uci.slice(0, 2), to: uci.slice(2, 4), promotion: uci[4] });
      const number = g.turn() === 'b' ? g.moveNumber() + '. ' : out.length === 0 ? g.moveNumber() - 1 + '… ' : '';
      out.push(number + m.san);
    } catch {
      break;
    }
  }
  return out.join(' ');
}

function showLines(fen, turn) {
  const list = $('lines');
  list.textContent = '';
  for (const info of state.lines) {
    if (!info) continue;
    const li = document.createElement('li');
    const score = document.createElement('span');
    score.className = 'score';
    score.textContent = scoreText(info, turn);
    li.append(score, ' depth ' + info.depth + ': ' + sanLine(fen, info.pv));
    list.appendChild(li);
  }
}

function analyse() {
  state.lines = [];
  $('lines').textContent = '';
  if (gameOver()) {
    engine.cancel();
    return;
  }
  const fen = state.game.fen();
  const turn = state.game.turn();
  engine.search({
    setup: ['setoption name UCI_LimitStrength value false', 'setoption name MultiPV value 3'],
    position: positionCommand(),
    go: 'go infinite',
    onInfo: (info) => {
      state.lines[info.multipv - 1] = info;
      showEval(info, turn);
      showLines(fen, turn);
    },
    onBest: () => {},
  });
}

function setAnalysing(on) {
  state.analysing = on;
  $('analyse').setAttribute('aria-pressed', String(on));
  $('analysis').hidden = !on;
  engine.cancel();
  state.thinking = false;
  afterMove();
}

// ---- Commands ----------------------------------------------------------------

function newGame(fen = START_FEN, pgn = null) {
  engine.cancel();
  state.thinking = false;
  state.startFen = fen;
  state.game = new Chess(fen);
  if (pgn !== null) state.game.loadPgn(pgn);
  state.engineMoves = [];
  $('engine-note').textContent = '';
  board.setOrientation(state.player === 'w' ? COLOR.white : COLOR.black);
  afterMove();
}

function takeBack() {
  engine.cancel();
  state.thinking = false;
  const g = state.game;
  g.undo();
  // In a game: back to the last position where it was the player's move
  // (or to the start, where the engine then moves again).
  if (!state.analysing) while (g.history().length > 0 && g.turn() !== state.player) g.undo();
  state.engineMoves = state.engineMoves.filter((m) => m.ply < g.history().length);
  afterMove();
}

function pgnText() {
  const g = state.game;
  const over = gameOver();
  const white = state.analysing ? '?' : state.player === 'w' ? 'You' : engine.name || 'Skerryhollow';
  const black = state.analysing ? '?' : state.player === 'b' ? 'You' : engine.name || 'Skerryhollow';
  g.setHeader('Event', state.analysing ? 'Analysis' : 'Game against Skerryhollow');
  g.setHeader('Site', 'Skerryhollow web page');
  g.setHeader('Date', new Date().toISOString().slice(0, 10).replace(/-/g, '.'));
  g.setHeader('White', white);
  g.setHeader('Black', black);
  g.setHeader('Result', over ? over[0] : '*');
  if (state.startFen !== START_FEN) {
    g.setHeader('SetUp', '1');
    g.setHeader('FEN', state.startFen);
  }
  return g.pgn();
}

async function copyPgn() {
  const text = pgnText();
  $('pgn-text').value = text;
  try {
    await navigator.clipboard.writeText(text);
    $('pgn-note').textContent = 'PGN copied.';
  } catch {
    $('pgn-text').select();
    $('pgn-note').textContent = 'PGN shown below: copy it from there.';
  }
}

function downloadPgn() {
  const url = URL.createObjectURL(new Blob([pgnText() + '\n'], { type: 'application/x-chess-pgn' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = 'skerryhollow-' + new Date().toISOString().slice(0, 10) + '.pgn';
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

function load() {
  const text = $('pgn-text').value.trim();
  if (text === '') return;
  if (validateFen(text).ok) {
    newGame(text);
    $('pgn-note').textContent = 'Started from the FEN.';
    return;
  }
  try {
    const probe = new Chess();
    probe.loadPgn(text);
    const fen = probe.getHeaders().FEN || START_FEN;
    newGame(fen, text);
    $('pgn-note').textContent = 'Loaded the PGN: ' + probe.history().length + ' half-moves.';
  } catch (e) {
    $('pgn-note').textContent = 'Neither a FEN nor a PGN chess.js can read: ' + e.message;
  }
}

function showLevel() {
  const elo = level();
  $('level-text').textContent = elo >= FULL_STRENGTH_ELO ? 'full strength' : 'Elo ' + elo;
}

$('new-game').onclick = () => newGame();
$('take-back').onclick = takeBack;
$('flip').onclick = () => board.setOrientation(board.getOrientation() === COLOR.white ? COLOR.black : COLOR.white, true);
$('analyse').onclick = () => setAnalysing(!state.analysing);
$('copy-pgn').onclick = copyPgn;
$('download-pgn').onclick = downloadPgn;
$('load').onclick = load;
$('level').oninput = showLevel;
$('side-select').onchange = (e) => {
  state.player = e.target.value;
  newGame();
};

// For the page's tests and the curious: the game, the engine's moves.
window.skerry = { state, engine, board, pgnText, ready: false };

showLevel();
board.disableMoveInput();
engine.start().then(() => {
  window.skerry.ready = true;
  newGame();
});
