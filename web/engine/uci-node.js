#!/usr/bin/env node
// The browser build of the engine under node, as the page's worker runs it:
// lines from standard input go into the engine's input queue as they
// arrive, the engine's lines go to standard output. At the end of input the
// engine reads what is left and ends as the native program does.
//
//   node uci-node.js [--book FILE] [ENGINE ARGUMENTS...]
//
// --book puts FILE into the engine's file system as /book.bin.
'use strict';
const { Worker } = require('worker_threads');
const fs = require('fs');
const path = require('path');
const SkerryQueue = require('./input-queue.js');

const args = process.argv.slice(2);
const books = {};
if (args[0] === '--book') {
  const data = fs.readFileSync(args[1]);
  books['/book.bin'] = data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength);
  args.splice(0, 2);
}

const queue = SkerryQueue.create();
const engine = new Worker(path.join(__dirname, 'engine-thread.js'), {
  workerData: { queue, books, arguments: args },
});
let status = 0;
engine.on('message', (m) => {
  if (m.line !== undefined) process.stdout.write(m.line + '\n');
  else if (m.error !== undefined) process.stderr.write(m.error + '\n');
  else if (m.exit !== undefined) status = m.exit;
});
engine.on('error', (e) => {
  process.stderr.write(`uci-node: ${e && e.stack ? e.stack : e}\n`);
  status = 1;
});
engine.on('exit', () => process.exit(status));

process.stdin.on('data', (chunk) => {
  if (!SkerryQueue.write(queue, chunk.toString('utf8'))) process.stderr.write('uci-node: input queue full\n');
});
process.stdin.on('end', () => SkerryQueue.close(queue));
