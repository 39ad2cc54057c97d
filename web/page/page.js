'use strict';
// The page's main thread: the boxes and buttons, as the window has them, over
// the engine's module; files go to the Worker.
(() => {
  const kBoxLimit = 1 << 20;  // a file's result below this size also goes into the other box

  // GBK, as the system's conversion does it: the browser's decoder, inverted
  // once. A character GBK cannot hold becomes "?".
  const decoder = new TextDecoder('gbk');
  const encodeTable = new Map();
  (() => {
    const pair = new Uint8Array(2);
    for (let lead = 0x81; lead <= 0xFE; ++lead) {
      pair[0] = lead;
      for (let trail = 0x40; trail <= 0xFE; ++trail) {
        if (trail === 0x7F) continue;
        pair[1] = trail;
        const s = decoder.decode(pair);
        if (s.length === 1 && s !== '\uFFFD' && !encodeTable.has(s)) encodeTable.set(s, lead << 8 | trail);
      }
    }
    encodeTable.set('\u20AC', 0x80);
  })();

  // A line break in a box stands for CR LF, as in the window's edit box.
  function encodeBox(text) {
    const out = new Uint8Array(text.length * 2 + 2);
    let n = 0;
    for (const ch of text) {
      const c = ch.codePointAt(0);
      if (c === 10) {
        out[n++] = 13;
        out[n++] = 10;
      } else if (c < 0x80) {
        out[n++] = c;
      } else {
        const code = encodeTable.get(ch);
        if (code === undefined) {
          out[n++] = 0x3F;
        } else if (code < 0x100) {
          out[n++] = code;
        } else {
          out[n++] = code >> 8;
          out[n++] = code & 0xFF;
        }
      }
    }
    return out.subarray(0, n);
  }

  // The textarea keeps LF for CR LF and for a lone CR alike.
  function decodeBox(bytes) { return decoder.decode(bytes); }

  const $ = (id) => document.getElementById(id);
  const boxes = [$('upper'), $('lower')];
  const notes = [$('upper-note'), $('lower-note')];
  const fileInfo = [$('upper-file-info'), $('lower-file-info')];
  const fileClose = [$('upper-file-close'), $('lower-file-close')];
  const fileInputs = [$('upper-file'), $('lower-file')];
  const files = [null, null];  // the file a box stands for, if any
  const readingSelect = $('reading');
  const writerSelect = $('writer');

  function decodeBase64(s) {
    const text = atob(s);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return bytes;
  }

  const simd = decodeBase64($('wasm-simd').textContent.trim());
  const useSimd = WebAssembly.validate(simd);
  const wasm = useSimd ? simd : decodeBase64($('wasm-plain').textContent.trim());
  const factory = useSimd ? window.QuorvelSimd : window.QuorvelPlain;
  const glue = $(useSimd ? 'glue-simd' : 'glue-plain').textContent;

  let engine = null;
  let choices = null;

  function sizeText(n) {
    if (n < 1024) return `${n} B`;
    if (n < 1 << 20) return `${(n / 1024).toFixed(1)} KiB`;
    if (n < 1 << 30) return `${(n / 1048576).toFixed(1)} MiB`;
    return `${(n / 1073741824).toFixed(2)} GiB`;
  }

  function setNote(box, text, refused) {
    notes[box].textContent = text;
    notes[box].classList.toggle('refused', !!refused);
  }

  function clearNotes() {
    setNote(0, '');
    setNote(1, '');
  }

  // The place of a refusal, from its byte offset in the box's GBK bytes, as
  // an index into the textarea's text.
  function indexOfOffset(text, offset) {
    let bytes = 0;
    let index = 0;
    for (const ch of text) {
      if (bytes >= offset) break;
      bytes += encodeBox(ch).length;
      index += ch.length;
    }
    return index;
  }

  function showRefusal(box, refusal) {
    setNote(box, `line ${refusal.line}, column ${refusal.column}: ${refusal.what}`, true);
    if (files[box]) return;
    const at = indexOfOffset(boxes[box].value, refusal.offset);
    boxes[box].focus();
    boxes[box].setSelectionRange(at, at);
  }

  function setBox(box, text) {
    if (files[box]) closeFile(box);
    boxes[box].value = text;
  }

  function withBytes(bytes, f) {
    const p = engine._quorvel_alloc(bytes.length);
    engine.HEAPU8.set(bytes, p);
    try {
      return f(p);
    } finally {
      engine._quorvel_free(p);
    }
  }

  function boxBytes(box) {
    const p = engine._quorvel_box(box);
    return engine.HEAPU8.slice(p, p + engine._quorvel_box_size(box));
  }

  function choiceFor(select, command) {
    const id = Number(select.value);
    const list = select === readingSelect ? choices.readings : choices.writers;
    return list[id].commands.includes(command.id) ? id : 0;
  }

  function runButton(command) {
    clearNotes();
    const reads = command.reads === 'upper' ? 0 : command.reads === 'lower' ? 1 : -1;
    const reading = choiceFor(readingSelect, command);
    const writer = choiceFor(writerSelect, command);
    if (reads >= 0 && files[reads]) {
      convertFile(command, reads, reading, writer);
      return;
    }
    if (command.reads === 'none') {
      closeFile(0);
      closeFile(1);
    }
    const upper = command.reads === 'upper' ? encodeBox(boxes[0].value) : new Uint8Array(0);
    const lower = command.reads === 'lower' ? encodeBox(boxes[1].value) : new Uint8Array(0);
    const sets = withBytes(upper, (u) => withBytes(lower, (l) =>
      engine._quorvel_run_button(command.id, reading, writer, u, upper.length, l, lower.length)));
    if (sets < 0) {
      showRefusal(reads, JSON.parse(engine.UTF8ToString(engine._quorvel_refusal())));
      return;
    }
    // A box the command does not set keeps its text, caret and scroll.
    if (sets & 1) setBox(0, decodeBox(boxBytes(0)));
    if (sets & 2) setBox(1, decodeBox(boxBytes(1)));
  }

  // Files.
  let worker = null;
  let workerReady = null;
  let jobId = 0;
  let job = null;
  let downloadUrl = null;

  function startWorker() {
    if (worker) return workerReady;
    const source = new Blob([glue, '\n', $('worker-code').textContent], { type: 'text/javascript' });
    const url = URL.createObjectURL(source);
    worker = new Worker(url);
    URL.revokeObjectURL(url);
    workerReady = new Promise((resolve) => {
      worker.onmessage = (event) => {
        const m = event.data;
        if (m.type === 'ready') {
          resolve();
          return;
        }
        onJobMessage(m);
      };
    });
    worker.onerror = (event) => {
      if (job) {
        setNote(job.box, `the conversion stopped: ${event.message}`, true);
        endJob();
      }
    };
    worker.postMessage({ type: 'init', wasm });
    return workerReady;
  }

  // A declaration is named for quorvel-cli's to-code and its language.
  function outputName(name, command, writer) {
    const base = name.replace(/\.[^.]*$/, '') || name;
    if (writer !== 0) return `${base}.to-code-${choices.writers[writer].name}.txt`;
    return `${base}.${command.cli}${command.cli === 'to-ascii' ? '.bin' : '.txt'}`;
  }

  function openFile(box, file) {
    files[box] = file;
    fileInfo[box].textContent = `${file.name} (${sizeText(file.size)})`;
    fileClose[box].hidden = false;
    boxes[box].value = '';
    boxes[box].readOnly = true;
    boxes[box].placeholder = `${file.name}, ${sizeText(file.size)}: the buttons that read this box convert the file`;
  }

  function closeFile(box) {
    if (!files[box]) return;
    files[box] = null;
    fileInfo[box].textContent = '';
    fileClose[box].hidden = true;
    fileInputs[box].value = '';
    boxes[box].readOnly = false;
    boxes[box].placeholder = '';
  }

  async function convertFile(command, box, reading, writer) {
    if (job) return;
    await startWorker();
    const file = files[box];
    job = { id: ++jobId, command, box, file, writer, started: performance.now() };
    $('job').hidden = false;
    $('job-progress').value = 0;
    $('job-text').textContent = `${file.name}: 0%`;
    worker.postMessage({ type: 'convert', id: job.id, file, command: command.id, reading, writer });
  }

  function endJob() {
    job = null;
    $('job').hidden = true;
  }

  async function onJobMessage(m) {
    if (!job || m.id !== job.id) return;
    if (m.type === 'progress') {
      $('job-progress').value = m.done / m.total;
      $('job-text').textContent = `${job.file.name}: ${Math.floor(100 * m.done / m.total)}%`;
    } else if (m.type === 'refused') {
      showRefusal(job.box, m.refusal);
      endJob();
    } else if (m.type === 'cancelled') {
      setNote(job.box, 'cancelled');
      endJob();
    } else if (m.type === 'error') {
      setNote(job.box, m.message, true);
      endJob();
    } else if (m.type === 'done') {
      const { command, box, file, writer } = job;
      const other = 1 - box;
      if (m.size < kBoxLimit) {
        let bytes = new Uint8Array(await m.blob.arrayBuffer());
        // The box holds what the button gives: without the line feed that
        // quorvel-cli adds, and a declaration with the line break it ends with.
        if (writer === 0 && command.line_feed && bytes.length > 0) bytes = bytes.subarray(0, bytes.length - 1);
        setBox(other, decodeBox(bytes));
      }
      const name = outputName(file.name, command, writer);
      if (downloadUrl) URL.revokeObjectURL(downloadUrl);
      downloadUrl = URL.createObjectURL(m.blob);
      const link = document.createElement('a');
      link.href = downloadUrl;
      link.download = name;
      link.id = 'download-link';
      link.textContent = `${name} (${sizeText(m.size)})`;
      $('download').replaceChildren('Result: ', link);
      setNote(box, `${file.name}: converted in ${((performance.now() - job.started) / 1000).toFixed(2)} s`);
      endJob();
      link.click();
    }
  }

  $('job-cancel').addEventListener('click', () => {
    if (job) worker.postMessage({ type: 'cancel', id: job.id });
  });

  for (const box of [0, 1]) {
    fileInputs[box].addEventListener('change', () => {
      if (fileInputs[box].files.length > 0) openFile(box, fileInputs[box].files[0]);
    });
    fileClose[box].addEventListener('click', () => closeFile(box));
    boxes[box].addEventListener('dragover', (event) => {
      if (event.dataTransfer && [...event.dataTransfer.types].includes('Files')) event.preventDefault();
    });
    boxes[box].addEventListener('drop', (event) => {
      if (!event.dataTransfer || event.dataTransfer.files.length === 0) return;
      event.preventDefault();
      openFile(box, event.dataTransfer.files[0]);
    });
  }

  function fillChoices(select, list) {
    for (const choice of list) {
      const option = document.createElement('option');
      option.value = String(choice.id);
      option.textContent = choice.label;
      select.append(option);
    }
  }

  factory({ wasmBinary: wasm }).then((instance) => {
    engine = instance;
    choices = JSON.parse(engine.UTF8ToString(engine._quorvel_choices()));
    fillChoices(readingSelect, choices.readings);
    fillChoices(writerSelect, choices.writers);
    const row = $('buttons');
    for (const command of choices.commands) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = command.caption;
      button.addEventListener('click', () => runButton(command));
      row.append(button);
    }
    $('kernels').textContent = `(engine: WebAssembly, ${engine.UTF8ToString(engine._quorvel_kernels())})`;
    document.body.dataset.ready = 'true';
  });
})();
