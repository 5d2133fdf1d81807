// The thread the engine runs on: a dedicated worker in the browser, a
// worker_threads worker under node. Its first message (workerData under
// node) brings the input queue and the opening books to put into the
// module's file system; every line the engine prints goes back to the
// parent as one message. The module's main() never returns to the event
// loop while the engine runs, so nothing else arrives here: input comes
// through the queue (web_input.cpp says why).

(function () {
  var isNode = typeof process == 'object' && typeof process.versions == 'object' &&
      typeof process.versions.node == 'string' && typeof importScripts != 'function';
  var kModule = 'skerryhollow-engine.js';

  function start(setup, post, load) {
    var books = setup.books || {};
    globalThis.Module = {
      arguments: setup.arguments || [],
      skerryQueue: setup.queue,
      print: function (line) { post({ line: line }); },
      printErr: function (line) { post({ error: line }); },
      preRun: [function () {
        for (var name in books) globalThis.Module.FS.writeFile(name, new Uint8Array(books[name]));
      }],
      onExit: function (status) { post({ exit: status }); },
    };
    load();
  }

  if (isNode) {
    var threads = require('worker_threads');
    var path = require('path');
    var fs = require('fs');
    var vm = require('vm');
    var file = path.join(__dirname, kModule);
    start(threads.workerData, function (m) { threads.parentPort.postMessage(m); }, function () {
      // In the global scope, as importScripts runs it, so that the module
      // finds the Module object above.
      globalThis.require = require;
      globalThis.__filename = file;
      globalThis.__dirname = __dirname;
      vm.runInThisContext(fs.readFileSync(file, 'utf8'), { filename: file });
    });
  } else {
    self.onmessage = function (e) {
      self.onmessage = null;
      start(e.data, function (m) { self.postMessage(m); }, function () { importScripts(kModule); });
    };
  }
})();
