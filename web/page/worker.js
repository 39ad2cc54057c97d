'use strict';
// Converts a file piece by piece in the engine's module. The output of the
// pieces is gathered into parts of at least kPart bytes, each made a Blob at
// once, so that the browser may keep it out of memory, and the download is
// one Blob of those parts: Blobs of many small parts are slow to build.
const kPiece = 8 << 20;
const kPart = 8 << 20;

let engine = null;
let current = null;

function heap() { return engine.HEAPU8; }

class Parts {
  constructor() {
    this.blobs = [];
    this.buffer = new Uint8Array(kPart);
    this.used = 0;
    this.size = 0;
  }
  // Copies `n` bytes at `at` in the module's memory, which the next call
  // into the module may overwrite.
  take(at, n) {
    while (n > 0) {
      const k = Math.min(n, this.buffer.length - this.used);
      this.buffer.set(heap().subarray(at, at + k), this.used);
      this.used += k;
      this.size += k;
      at += k;
      n -= k;
      if (this.used === this.buffer.length) this.flush();
    }
  }
  flush() {
    if (this.used === 0) return;
    this.blobs.push(new Blob([this.used === this.buffer.length ? this.buffer : this.buffer.slice(0, this.used)]));
    this.buffer = new Uint8Array(kPart);
    this.used = 0;
  }
  blob(type) {
    this.flush();
    return new Blob(this.blobs, { type });
  }
}

async function convert(job) {
  const { id, file, command, reading, writer } = job;
  const c = engine._quorvel_start(command, reading, writer);
  if (c === 0) {
    postMessage({ type: 'error', id, message: 'this choice is not offered' });
    return;
  }
  const input = engine._quorvel_alloc(kPiece);
  try {
    const passes = engine._quorvel_needs_check(c) ? 2 : 1;
    for (let pass = 0; pass < passes; ++pass) {
      const checking = pass + 1 < passes;
      const parts = new Parts();
      // The next piece is read while this one converts.
      let next = file.slice(0, kPiece).arrayBuffer();
      for (let at = 0; at < file.size;) {
        const bytes = new Uint8Array(await next);
        if (at + bytes.length < file.size) next = file.slice(at + bytes.length, at + bytes.length + kPiece).arrayBuffer();
        if (job.cancelled) {
          postMessage({ type: 'cancelled', id });
          return;
        }
        heap().set(bytes, input);
        if (checking) {
          engine._quorvel_check(c, input, bytes.length);
        } else {
          engine._quorvel_feed(c, input, bytes.length);
          parts.take(engine._quorvel_output(c), engine._quorvel_output_size(c));
        }
        at += bytes.length;
        postMessage({ type: 'progress', id, done: at + pass * file.size, total: passes * file.size });
      }
      if (checking) {
        if (engine._quorvel_check_finish(c) !== 0) {
          postMessage({ type: 'refused', id, refusal: JSON.parse(engine.UTF8ToString(engine._quorvel_refusal())) });
          return;
        }
        continue;
      }
      if (engine._quorvel_finish(c) !== 0) {
        postMessage({ type: 'refused', id, refusal: JSON.parse(engine.UTF8ToString(engine._quorvel_refusal())) });
        return;
      }
      parts.take(engine._quorvel_output(c), engine._quorvel_output_size(c));
      postMessage({ type: 'done', id, blob: parts.blob('application/octet-stream'), size: parts.size });
    }
  } finally {
    engine._quorvel_free(input);
    engine._quorvel_end(c);
  }
}

let queue = Promise.resolve();

onmessage = (event) => {
  const m = event.data;
  if (m.type === 'init') {
    // The page starts the Worker with the loader of the module it chose.
    (self.QuorvelSimd || self.QuorvelPlain)({ wasmBinary: m.wasm }).then((instance) => {
      engine = instance;
      postMessage({ type: 'ready', kernels: engine.UTF8ToString(engine._quorvel_kernels()) });
    });
  } else if (m.type === 'convert') {
    current = m;
    queue = queue.then(() => convert(m)).catch((e) => postMessage({ type: 'error', id: m.id, message: String(e) }));
  } else if (m.type === 'cancel') {
    if (current && current.id === m.id) current.cancelled = true;
  }
};
