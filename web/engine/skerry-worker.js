// The engine as browser pages use an engine in WebAssembly: a Web Worker
// that takes one UCI line per message (postMessage('go movetime 1000')) and
// sends every line the engine prints as one message (a string).
//
// The engine itself runs on a worker of its own (engine-thread.js), because
// a search does not give the event loop back: this worker stays free to take
// the page's lines at any time and writes them into the queue the engine
// reads during its search, so that "stop" and "isready" are answered at once
// (web_input.cpp). The queue is a SharedArrayBuffer, which a browser gives
// only to a page that is cross-origin isolated; without one, the worker
// reports it as an "info string" line and the engine does not start.
//
// The opening book: book.bin beside this file, a Polyglot book compiled by
// the native program from the same ECO lines as the default book; it is put
// into the engine's file system as /book.bin for "setoption name BookFile
// value /book.bin".

importScripts('input-queue.js');

var queue = null;
var waiting = [];  // lines sent before the engine had started

function send(line) {
  if (queue === null) {
    waiting.push(line);
  } else if (!SkerryQueue.write(queue, line + '\n')) {
    self.postMessage('info string input queue full: line dropped');
  }
}

self.onmessage = function (e) { send(String(e.data)); };

if (typeof SharedArrayBuffer != 'function' || !self.crossOriginIsolated) {
  self.postMessage('info string the engine needs a cross-origin isolated page (COOP and COEP headers)');
} else {
  fetch('book.bin').then(function (r) { return r.ok ? r.arrayBuffer() : null; }, function () { return null; })
    .then(function (book) {
      var engine = new Worker('engine-thread.js');
      engine.onmessage = function (m) {
        if (m.data.line !== undefined) self.postMessage(m.data.line);
        else if (m.data.error !== undefined) console.warn('engine: ' + m.data.error);
      };
      var shared = SkerryQueue.create();
      engine.postMessage({ queue: shared, books: book ? { '/book.bin': book } : {} }, book ? [book] : []);
      queue = shared;
      waiting.forEach(send);
      waiting = [];
    });
}
