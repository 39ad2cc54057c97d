// The engine's speed as WebAssembly under Node, for bench/speed-table: each
// conversion fed its input in pieces of 1 MiB and its output copied out of the
// module's memory, as the page's Worker does, beside a plain copy of the same
// input and output bytes into and out of the module's memory in the same run.
// Prints one JSON object a line.
//
//   node --no-experimental-fetch bench/wasm-speed.mjs RUNS BUILD=DIR... COMMAND=INPUT...
//
// BUILD is a name (simd, plain) and DIR the folder of its quorvel_web.js and
// quorvel_web.wasm; COMMAND is a button's quorvel-cli name. Times are CPU
// time, the best of RUNS.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const kPiece = 1 << 20;
const [runs, ...pairs] = process.argv.slice(2);
const builds = [];
const inputs = [];
for (const pair of pairs) {
  const [name, value] = [pair.slice(0, pair.indexOf('=')), pair.slice(pair.indexOf('=') + 1)];
  if (['simd', 'plain'].includes(name)) builds.push({ name, dir: value });
  else inputs.push({ command: name, data: fs.readFileSync(value) });
}

function cpuSeconds(f) {
  const start = process.cpuUsage();
  f();
  const used = process.cpuUsage(start);
  return (used.user + used.system) / 1e6;
}

// The first run compiles the module's hot code in the optimising tier.
function best(f) {
  f();
  let t = Infinity;
  for (let i = 0; i < Number(runs); ++i) t = Math.min(t, cpuSeconds(f));
  return t;
}

for (const build of builds) {
  const factory = require(path.resolve(build.dir, 'quorvel_web.js'));
  const engine = await factory({ wasmBinary: fs.readFileSync(path.resolve(build.dir, 'quorvel_web.wasm')) });
  const choices = JSON.parse(engine.UTF8ToString(engine._quorvel_choices()));
  const kernels = engine.UTF8ToString(engine._quorvel_kernels());
  const piece = engine._quorvel_alloc(kPiece);
  const out = new Uint8Array(4 * kPiece + 16);
  // Copies the output that the last call made out of the module's memory, as
  // the page's Worker does, since the next call may overwrite it.
  const takeOutput = (c) => {
    let at = engine._quorvel_output(c);
    let n = engine._quorvel_output_size(c);
    while (n > 0) {
      const k = Math.min(n, out.length);
      out.set(engine.HEAPU8.subarray(at, at + k));
      at += k;
      n -= k;
    }
  };
  for (const { command, data } of inputs) {
    const id = choices.commands.find((c) => c.cli === command).id;
    let outputSize = 0;
    const engineTime = best(() => {
      const c = engine._quorvel_start(id, 0, 0);
      outputSize = 0;
      for (let at = 0; at < data.length; at += kPiece) {
        const bytes = data.subarray(at, Math.min(at + kPiece, data.length));
        engine.HEAPU8.set(bytes, piece);
        engine._quorvel_feed(c, piece, bytes.length);
        outputSize += engine._quorvel_output_size(c);
        takeOutput(c);
      }
      engine._quorvel_finish(c);
      outputSize += engine._quorvel_output_size(c);
      takeOutput(c);
      engine._quorvel_end(c);
    });
    // The limit: the input copied in and as many bytes as the output copied
    // out, piece by piece, through the module's memory.
    const ratio = outputSize / data.length;
    const limitTime = best(() => {
      for (let at = 0; at < data.length; at += kPiece) {
        const bytes = data.subarray(at, Math.min(at + kPiece, data.length));
        engine.HEAPU8.set(bytes, piece);
        const n = Math.min(Math.round(bytes.length * ratio), out.length);
        out.set(engine.HEAPU8.subarray(piece, piece + n));
      }
    });
    console.log(JSON.stringify({ build: build.name, kernels, command, size: data.length, output: outputSize,
      engine: engineTime, limit: limitTime }));
  }
  engine._quorvel_free(piece);
}
