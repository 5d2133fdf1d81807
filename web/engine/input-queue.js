// The writing end of the engine's input queue (the reading end is in
// pre.js): a SharedArrayBuffer holding three counters (bytes written, bytes
// read, end of input) and a ring of bytes. One thread writes, the engine
// reads. Loaded by skerry-worker.js (importScripts) and uci-node.js (require).

var SkerryQueue = (function () {
  var kRingBytes = 1 << 20;  // a power of two, far above any burst of lines

  function create() {
    return new SharedArrayBuffer(16 + kRingBytes);
  }

  // Adds the bytes of `text`; false when the engine has not taken enough
  // of the queue to make room (it is then stuck, and the text is dropped).
  function write(shared, text) {
    var header = new Int32Array(shared, 0, 4);
    var ring = new Uint8Array(shared, 16);
    var bytes = new TextEncoder().encode(text);
    var written = Atomics.load(header, 0);
    var used = (written - Atomics.load(header, 1)) >>> 0;
    if (used + bytes.length > ring.length) return false;
    for (var i = 0; i < bytes.length; ++i) ring[(written + i) & (ring.length - 1)] = bytes[i];
    Atomics.store(header, 0, (written + bytes.length) | 0);
    Atomics.notify(header, 0);
    return true;
  }

  // The end of input: the engine reads what is left, then ends as at the
  // end of a pipe.
  function close(shared) {
    var header = new Int32Array(shared, 0, 4);
    Atomics.store(header, 2, 1);
    Atomics.notify(header, 0);
  }

  return { create: create, write: write, close: close };
})();

if (typeof module == 'object' && module.exports) module.exports = SkerryQueue;
