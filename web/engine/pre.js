// Prepended to the engine module by the build (emcc --pre-js).

var skerryIsNode = typeof process == 'object' && typeof process.versions == 'object' &&
    typeof process.versions.node == 'string';

// This emscripten's loader fetches the .wasm under node by its file name,
// which node's fetch refuses: read it from beside the script instead.
if (skerryIsNode && !Module['wasmBinary'])
  Module['wasmBinary'] = require('fs').readFileSync(__filename.replace(/\.js$/, '.wasm'));

// The input queue shared with the thread in front of the engine
// (web/engine/input-queue.js): a ring of bytes in a SharedArrayBuffer and
// three counters, the bytes written, the bytes read and an end-of-input flag.
// Run by itself under node (`node skerryhollow-engine.js --bench`) the module
// reads the process's standard input instead, without looking ahead during a
// search.
if (!Module['skerryInput']) {
  if (Module['skerryQueue']) {
    Module['skerryInput'] = (function (shared) {
      var header = new Int32Array(shared, 0, 4);
      var ring = new Uint8Array(shared, 16);
      var mask = ring.length - 1;  // a power of two
      return {
        waiting: function () {
          return Atomics.load(header, 0) !== Atomics.load(header, 1) || Atomics.load(header, 2) !== 0 ? 1 : 0;
        },
        read: function (buffer, size) {
          for (;;) {
            var written = Atomics.load(header, 0);
            var read = Atomics.load(header, 1);
            if (written !== read) {
              var n = Math.min(size, (written - read) >>> 0);
              for (var i = 0; i < n; ++i) HEAPU8[buffer + i] = ring[(read + i) & mask];
              Atomics.store(header, 1, (read + n) | 0);
              Atomics.notify(header, 1);
              return n;
            }
            if (Atomics.load(header, 2) !== 0) return 0;
            Atomics.wait(header, 0, written);
          }
        }
      };
    })(Module['skerryQueue']);
  } else if (skerryIsNode) {
    Module['skerryInput'] = {
      waiting: function () { return 0; },
      read: function (buffer, size) {
        var fs = require('fs');
        var chunk = Buffer.alloc(size);
        for (;;) {
          try {
            var n = fs.readSync(0, chunk, 0, size, null);
            HEAPU8.set(chunk.subarray(0, n), buffer);
            return n;
          } catch (e) {
            if (e.code === 'EAGAIN') continue;
            if (e.code === 'EOF') return 0;
            throw e;
          }
        }
      }
    };
  } else {
    Module['skerryInput'] = { waiting: function () { return 1; }, read: function () { return 0; } };
  }
}
