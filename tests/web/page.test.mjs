// Drives the page in Debian's chromium and holds it to quorvel-cli: the five
// buttons on a table of generated boxes, files through the Worker, the
// network, the policy, the keyboard order and the look.
//
// QUORVEL_PAGE is the page, QUORVEL_CLI the native quorvel-cli, and
// QUORVEL_ARTIFACTS where screenshots and figures go.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const pagePath = path.resolve(process.env.QUORVEL_PAGE ?? 'build/web/quorvel.html');
const cli = path.resolve(process.env.QUORVEL_CLI ?? 'build/native/cli/quorvel-cli');
const artifacts = path.resolve(process.env.QUORVEL_ARTIFACTS ?? path.join(path.dirname(pagePath), 'artifacts'));
const pageUrl = pathToFileURL(pagePath).href;
fs.mkdirSync(artifacts, { recursive: true });
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvel-web-'));

const gbk = new TextDecoder('gbk');
const captions = ['↓↓转换为字节集↓↓', '↑↑还原数据↑↑', '↓↓转换为Ascii↓↓', '↑↑转换为十六进制↑↑', '清空'];
const commands = [
  { caption: captions[0], cli: 'to-byteset', reads: 0, sets: 2, emptied: -1, lineFeed: true },
  { caption: captions[1], cli: 'restore', reads: 1, sets: 1, emptied: -1, lineFeed: true },
  { caption: captions[2], cli: 'to-ascii', reads: 0, sets: 2, emptied: 0, lineFeed: false },
  { caption: captions[3], cli: 'to-hex', reads: 1, sets: 1, emptied: 1, lineFeed: true },
];

let browser;
const requests = [];

before(async () => {
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
      '--disable-component-update', '--no-first-run'],
  });
});

after(async () => {
  await browser?.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// A fresh context each time: its own profile state, downloads accepted, and
// every request the page makes written down.
async function openPage(url = pageUrl, viewport = { width: 800, height: 720 }) {
  const context = await browser.newContext({ acceptDownloads: true, viewport });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  context.on('request', (r) => requests.push(r.url()));
  await page.goto(url);
  await page.waitForSelector('body[data-ready=true]', { timeout: 15000 });
  page.errors = errors;
  return page;
}

function box(page, n) { return page.getByRole('textbox', { name: n === 0 ? '编辑框_OD' : '编辑框_易语言' }); }

function runCli(name, input, options = []) {
  const r = spawnSync(cli, [...options, name], { input, maxBuffer: 1 << 30 });
  return { status: r.status, out: r.stdout, err: r.stderr.toString() };
}

// What a box shows for bytes: GBK, a line break for CR LF (and for a lone
// CR, as a textarea keeps it).
function shown(bytes) { return gbk.decode(bytes).replace(/\r\n?/g, '\n'); }


// A deterministic source of generated inputs.
function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6D2B79F5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
const rnd = random(17);
const pick = (list) => list[Math.floor(rnd() * list.length)];
const int = (n) => Math.floor(rnd() * n);

function gbkChar() {
  // Han characters, full-width forms and the odd symbol: all two-byte GBK.
  return pick([[0xD6, 0xD0], [0xCE, 0xC4], [0xA3, 0xB1], [0xA3, 0xC1], [0xA1, 0xA1], [0xB0 + int(0x20), 0xA1 + int(0x5E)],
    [0x81 + int(0x20), 0x40 + int(0x3F)]]);
}

function hexByte() { return int(256).toString(16).toUpperCase().padStart(2, '0'); }

// Box inputs as GBK bytes, lines ended by CR LF.
function dumpInput() {
  const parts = [];
  const n = int(40);
  for (let i = 0; i < n; ++i) {
    const r = rnd();
    if (r < 0.55) parts.push([...Buffer.from(pick([hexByte(), hexByte().toLowerCase(), hexByte() + hexByte()]))]);
    else if (r < 0.7) parts.push([0x20]);
    else if (r < 0.78) parts.push([0x0D, 0x0A]);
    else if (r < 0.85) parts.push(gbkChar());
    else parts.push([...Buffer.from(pick([',', '{', '}', '-', 'x', 'G', '\t', '  ', '0x']))]);
  }
  return Buffer.from(parts.flat());
}

function literalInput() {
  const items = [];
  const n = int(30);
  for (let i = 0; i < n; ++i) {
    items.push(pick([String(int(256)), String(int(100000)), ` ${int(256)} `, '', '-1', '1.9e2', '\xA3\xB2\xA3\xB5', 'a']));
  }
  const body = Buffer.from(items.join(pick([',', ', ', ',\r\n'])), 'latin1');
  return Buffer.concat([Buffer.from(pick(['{', ' {', ''])), body, Buffer.from(pick(['}', '} ', '', '}\r\n']))]);
}

function textInput() {
  const parts = [];
  const n = int(30);
  for (let i = 0; i < n; ++i) {
    const r = rnd();
    if (r < 0.5) parts.push([0x20 + int(0x5F)]);
    else if (r < 0.8) parts.push(gbkChar());
    else if (r < 0.9) parts.push([0x0D, 0x0A]);
    else parts.push([0x20]);
  }
  return Buffer.from(parts.flat());
}

function asciiDumpInput() {
  // The dump of some text, so that the characters it gives are GBK text.
  const text = textInput();
  return Buffer.from([...text].map((b) => b.toString(16).toUpperCase().padStart(2, '0')).join(pick(['', ' ', ' '])));
}

const fixed = {
  'to-byteset': ['', ' ', '\r\n', '55 8B EC', '55-8B-EC', '{85,139,236}', '5 8B E', '\xD6\xD0\xCE\xC4', '55 8B\r\nEC 10\r\n'],
  restore: ['', ' ', '{85,139,236}', '{}', '{,}', '85,139', '{1e2, 300, -1}', '55 8B EC', '{\xA3\xB8\xA3\xB5}'],
  'to-ascii': ['', '48 69', '486900', 'D6D0CEC4', '0D0A41', '41 0D 0A 42'],
  'to-hex': ['', ' ', 'Hi', '\xD6\xD0\xCE\xC4', 'A\r\nB', ' \r\n '],
};

function casesFor(command) {
  const make = { 'to-byteset': dumpInput, restore: () => (rnd() < 0.7 ? literalInput() : dumpInput()),
    'to-ascii': asciiDumpInput, 'to-hex': textInput }[command.cli];
  const inputs = fixed[command.cli].map((s) => Buffer.from(s, 'latin1'));
  for (let i = 0; i < 25; ++i) inputs.push(make());
  return inputs;
}

test('the five buttons give what quorvel-cli gives', async (t) => {
  const page = await openPage();
  for (const command of commands) {
    for (const input of casesFor(command)) {
      const text = shown(input);
      const otherText = pick(['', 'stays or goes', '中文\n两行']);
      await t.test(`${command.cli} on ${JSON.stringify(text).slice(0, 60)}`, async () => {
        await box(page, command.reads).fill(text);
        await box(page, 1 - command.reads).fill(otherText);
        await page.getByRole('button', { name: command.caption, exact: true }).click();
        const r = runCli(command.cli, input);
        assert.equal(r.status, 0, r.err);
        let out = r.out;
        if (command.lineFeed) out = out.subarray(0, out.length - 1);
        const want = ['', ''];
        want[command.reads] = command.emptied === command.reads ? '' : text;
        want[1 - command.reads] = shown(out);
        assert.equal(await box(page, 1 - command.reads).inputValue(), want[1 - command.reads], 'the box it sets');
        assert.equal(await box(page, command.reads).inputValue(), want[command.reads], 'the box it reads');
      });
    }
  }
  await t.test('清空 empties both boxes', async () => {
    await box(page, 0).fill('55 8B');
    await box(page, 1).fill('{1}');
    await page.getByRole('button', { name: '清空' }).click();
    assert.equal(await box(page, 0).inputValue(), '');
    assert.equal(await box(page, 1).inputValue(), '');
  });
  await t.test('a box is GBK: € is 80, a character GBK lacks is "?", a line break is CR LF', async () => {
    await box(page, 1).fill('€中\nĀ');
    await page.getByRole('button', { name: captions[3] }).click();
    assert.equal(await box(page, 0).inputValue(), '80D6D00D0A3F');
    await page.getByRole('button', { name: captions[2] }).click();
    assert.equal(await box(page, 1).inputValue(), '€中\n?');
  });
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a refusal is shown under the box, and the caret is put at its place', async () => {
  const page = await openPage();
  await page.selectOption('#reading', { label: 'only as meant (--strict)' });
  // The line break is two bytes to quorvel-cli and one character in the box.
  await box(page, 0).fill('55 8B\n8G EC');
  await page.getByRole('button', { name: captions[0] }).click();
  const r = runCli('to-byteset', Buffer.from('55 8B\r\n8G EC', 'latin1'), ['--strict']);
  assert.equal(r.status, 1);
  assert.match(r.err, /line 2, column 2 \(offset 8\): "G" is not a hex digit/);
  assert.match(await page.textContent('#upper-note'), /^line 2, column 2: "G" is not a hex digit/);
  assert.equal(await box(page, 1).inputValue(), '', 'nothing is converted');
  const caret = await box(page, 0).evaluate((e) => [document.activeElement === e, e.selectionStart]);
  assert.deepEqual(caret, [true, 7]);
  await box(page, 0).fill('55 8B EC');
  await page.getByRole('button', { name: captions[0] }).click();
  assert.equal(await box(page, 1).inputValue(), '{85,139,236}');
  assert.equal(await page.textContent('#upper-note'), '');
  await page.context().close();
});

// The debugger's and hexdump -C's layouts, which --read auto tells apart.
function hexdumpC(bytes) {
  const lines = [];
  for (let at = 0; at < bytes.length; at += 16) {
    const row = bytes.subarray(at, at + 16);
    let hex = '';
    for (let i = 0; i < 16; ++i) {
      hex += i < row.length ? row[i].toString(16).padStart(2, '0') + ' ' : '   ';
      if (i === 7) hex += ' ';
    }
    const chars = [...row].map((b) => (b >= 0x20 && b < 0x7F ? String.fromCharCode(b) : '.')).join('');
    lines.push(`${at.toString(16).padStart(8, '0')}  ${hex} |${chars}|\n`);
  }
  lines.push(`${bytes.length.toString(16).padStart(8, '0')}\n`);
  return lines.join('');
}

function randomBytes(n, seed) {
  const rand = random(seed);
  return Buffer.from(Array.from({ length: n }, () => Math.floor(rand() * 256)));
}

// Box texts for --read auto, lines ended by CR LF as a box sends them.
const autoInputs = [
  '',
  hexdumpC(Buffer.from('Hi\xD6\xD0\r\n', 'latin1')),
  hexdumpC(randomBytes(40, 3)),
  '00401000  55 8B EC 83 EC 10    U.....\n00401006  C3                   .\n',
  '{0x55, 0x8B, 0xEC}',
  '55 8B EC 10',
].map((s) => Buffer.from(s.replace(/\r?\n/g, '\r\n'), 'latin1'));

test('any dump (--read auto) gives what quorvel-cli --read auto gives, for every button', async (t) => {
  const page = await openPage();
  await page.selectOption('#reading', { label: 'any dump (--read auto)' });
  for (const command of commands) {
    for (const input of autoInputs) {
      const text = shown(input);
      await t.test(`${command.cli} on ${JSON.stringify(text).slice(0, 60)}`, async () => {
        const r = runCli(command.cli, input, ['--read', 'auto']);
        await box(page, command.reads).fill(text);
        await box(page, 1 - command.reads).fill('stays or goes');
        await page.getByRole('button', { name: command.caption, exact: true }).click();
        if (r.status !== 0) {
          assert.equal(r.status, 1, r.err);
          const [, place, what] = /line (\d+, column \d+) \(offset \d+\): (.*)/.exec(r.err);
          assert.equal(await page.textContent(command.reads === 0 ? '#upper-note' : '#lower-note'),
            `line ${place}: ${what}`);
          assert.equal(await box(page, 1 - command.reads).inputValue(), 'stays or goes');
          return;
        }
        let out = r.out;
        if (command.lineFeed) out = out.subarray(0, out.length - 1);
        assert.equal(await box(page, 1 - command.reads).inputValue(), shown(out), 'the box it sets');
        assert.equal(await box(page, command.reads).inputValue(), command.emptied === command.reads ? '' : text);
      });
    }
  }
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('an auto refusal is shown under the box, and the caret is put at its place', async () => {
  const page = await openPage();
  await page.selectOption('#reading', { label: 'any dump (--read auto)' });
  await box(page, 0).fill('00000000  55 8b ec 00\n00000004  zz\n');
  await page.getByRole('button', { name: captions[0] }).click();
  const r = runCli('to-byteset', Buffer.from('00000000  55 8b ec 00\r\n00000004  zz\r\n', 'latin1'), ['--read', 'auto']);
  assert.equal(r.status, 1);
  assert.match(r.err, /line 2, column 11 \(offset 33\): expected the line's first byte, found "z"/);
  assert.equal(await page.textContent('#upper-note'), 'line 2, column 11: expected the line\'s first byte, found "z"');
  assert.equal(await box(page, 1).inputValue(), '', 'nothing is converted');
  const caret = await box(page, 0).evaluate((e) => [document.activeElement === e, e.selectionStart]);
  assert.deepEqual(caret, [true, 32]);
  await page.context().close();
});

test('every to-code language gives what quorvel-cli to-code gives', async (t) => {
  const page = await openPage();
  const writers = await page.$$eval('#writer option', (options) => options.map((o) => o.textContent));
  const languages = writers.filter((label) => /\(to-code \w+\)$/.test(label))
    .map((label) => [label, /\(to-code (\w+)\)$/.exec(label)[1]]);
  assert.ok(languages.length >= 10, writers.join(' | '));
  const inputs = ['55 8B EC', '', `${[...randomBytes(37, 9)].map((b) => b.toString(16).padStart(2, '0')).join(' ')}`,
    '{1, 2, 300}\r\n22'].map((s) => Buffer.from(s, 'latin1'));
  for (const [label, language] of languages) {
    for (const input of inputs) {
      await t.test(`${language} on ${JSON.stringify(shown(input)).slice(0, 40)}`, async () => {
        await page.selectOption('#writer', { label });
        await box(page, 0).fill(shown(input));
        await box(page, 1).fill('old');
        await page.getByRole('button', { name: captions[0] }).click();
        const r = runCli(language, input, ['to-code']);
        if (r.status !== 0) {
          // C before C23 and Pascal have no empty array.
          assert.equal(r.status, 1, r.err);
          assert.match(r.err, /holds no bytes/);
          assert.match(await page.textContent('#upper-note'), /holds no bytes/);
          assert.equal(await box(page, 1).inputValue(), 'old');
          return;
        }
        assert.equal(await box(page, 1).inputValue(), shown(r.out));
      });
    }
  }
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

function sha256(file) { return createHash('sha256').update(fs.readFileSync(file)).digest('hex'); }

function cliFile(name, input, output) {
  const r = spawnSync('sh', ['-c', `"$0" ${name} "$1" > "$2"`, cli, input, output]);
  assert.equal(r.status, 0, r.stderr.toString());
}

// A dump of `size` bytes of input, debugger style, lines ended by CR LF.
function writeDump(file, size) {
  const fd = fs.openSync(file, 'w');
  const line = Buffer.alloc(16 * 3 + 2);
  const rand = random(5);
  let written = 0;
  const block = [];
  while (written < size) {
    for (let i = 0; i < 16; ++i) {
      const b = Math.floor(rand() * 256);
      line.write(b.toString(16).toUpperCase().padStart(2, '0') + ' ', i * 3, 'latin1');
    }
    line.write('\r\n', 48, 'latin1');
    block.push(Buffer.from(line));
    written += line.length;
    if (block.length === 65536) fs.writeSync(fd, Buffer.concat(block.splice(0)));
  }
  fs.writeSync(fd, Buffer.concat(block));
  fs.closeSync(fd);
}

const figures = [];

async function convertFile(page, box, file, caption) {
  await page.setInputFiles(box === 0 ? '#upper-file' : '#lower-file', file);
  const started = Date.now();
  const [download] = await Promise.all([
    page.waitForEvent('download', { timeout: 600000 }),
    page.getByRole('button', { name: caption, exact: true }).click(),
  ]);
  const saved = path.join(scratch, `page-${download.suggestedFilename()}`);
  await download.saveAs(saved);
  return { saved, seconds: (Date.now() - started) / 1000, name: download.suggestedFilename() };
}

// What Chromium needs to build a Blob of `size` bytes from parts of 8 MiB and
// save it as a download, measured the same way.
async function blobBaseline(page, size) {
  const started = Date.now();
  const [download] = await Promise.all([
    page.waitForEvent('download', { timeout: 600000 }),
    page.evaluate((n) => {
      const parts = [];
      for (let at = 0; at < n; at += 8 << 20) {
        const part = new Uint8Array(Math.min(8 << 20, n - at));
        part.fill(0x41);
        parts.push(new Blob([part]));
      }
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob(parts));
      link.download = 'baseline.bin';
      link.click();
    }, size),
  ]);
  const saved = path.join(scratch, 'baseline.bin');
  await download.saveAs(saved);
  const seconds = (Date.now() - started) / 1000;
  fs.rmSync(saved);
  return seconds;
}

test('files of tens of MiB convert to a download that matches quorvel-cli byte for byte', async (t) => {
  const page = await openPage();
  const dump = path.join(scratch, 'dump.txt');
  writeDump(dump, 48 << 20);
  for (const [box, command, input] of [[0, commands[0], dump], [0, commands[2], dump]]) {
    await t.test(`${command.cli} of a ${fs.statSync(input).size >> 20} MiB file`, async () => {
      const got = await convertFile(page, box, input, command.caption);
      const want = path.join(scratch, `cli-${command.cli}`);
      cliFile(command.cli, input, want);
      assert.equal(got.name, `dump.${command.cli}${command.cli === 'to-ascii' ? '.bin' : '.txt'}`);
      assert.equal(fs.statSync(got.saved).size, fs.statSync(want).size);
      assert.equal(sha256(got.saved), sha256(want));
      const baseline = await blobBaseline(page, fs.statSync(want).size);
      figures.push({ command: command.cli, input_mib: fs.statSync(input).size / 1048576,
        output_mib: fs.statSync(want).size / 1048576, page_s: got.seconds, blob_download_s: baseline,
        ratio: got.seconds / baseline });
      fs.rmSync(got.saved);
      fs.rmSync(want);
    });
  }
  await t.test('to-hex of a file in the lower box, and a small result also goes into the other box', async () => {
    const small = path.join(scratch, 'small.bin');
    fs.writeFileSync(small, Buffer.from('Hi\xD6\xD0\r\n', 'latin1'));
    const got = await convertFile(page, 1, small, captions[3]);
    assert.equal(fs.readFileSync(got.saved, 'latin1'), '4869D6D00D0A\n');
    assert.equal(await box(page, 0).inputValue(), '4869D6D00D0A');
    assert.match(await page.textContent('#lower-file-info'), /small\.bin \(6 B\)/);
  });
  await t.test('a file dropped on a box is read as a file opened there', async () => {
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      (async () => {
        await box(page, 0).evaluate((e) => {
          const dropped = new DataTransfer();
          dropped.items.add(new File(['55 8B EC'], 'dropped.txt'));
          e.dispatchEvent(new DragEvent('drop', { dataTransfer: dropped, bubbles: true, cancelable: true }));
        });
        assert.match(await page.textContent('#upper-file-info'), /dropped\.txt \(8 B\)/);
        await page.getByRole('button', { name: captions[0] }).click();
      })(),
    ]);
    const saved = path.join(scratch, 'dropped-out');
    await download.saveAs(saved);
    assert.equal(download.suggestedFilename(), 'dropped.to-byteset.txt');
    assert.equal(fs.readFileSync(saved, 'latin1'), '{85,139,236}\n');
    assert.equal(await box(page, 1).inputValue(), '{85,139,236}');
  });
  await t.test('a conversion can be cancelled, with the progress bar shown meanwhile', async () => {
    await page.setInputFiles('#upper-file', dump);
    await page.getByRole('button', { name: captions[0] }).click();
    await page.waitForSelector('#job:not([hidden])');
    await page.getByRole('button', { name: '取消' }).click();
    await page.waitForSelector('#job', { state: 'hidden' });
    assert.equal(await page.textContent('#upper-note'), 'cancelled');
  });
  fs.rmSync(dump);
  assert.deepEqual(page.errors, []);
  await page.context().close();
  for (const f of figures) {
    console.log(`# page file conversion ${f.command}: ${f.input_mib.toFixed(0)} MiB in, ${f.output_mib.toFixed(1)} MiB out, ` +
      `${f.page_s.toFixed(2)} s; Chromium's Blob and download of the same size ${f.blob_download_s.toFixed(2)} s; ` +
      `ratio ${f.ratio.toFixed(2)} (the goal: at most 2.5)`);
  }
  fs.writeFileSync(path.join(artifacts, 'web-file-figures.json'), JSON.stringify(figures, null, 2));
});

test('files of a few MiB through any dump and through to-code c match quorvel-cli byte for byte', async (t) => {
  const page = await openPage();
  const hexdump = path.join(scratch, 'hexdump.txt');
  fs.writeFileSync(hexdump, hexdumpC(randomBytes(1 << 20, 11)));
  const dump = path.join(scratch, 'plain.txt');
  writeDump(dump, 3 << 20);
  const cases = [
    { input: hexdump, reading: 'any dump (--read auto)', writer: /^byte set/, cli: '--read auto to-byteset',
      name: 'hexdump.to-byteset.txt' },
    { input: dump, reading: 'as the button reads', writer: /\(to-code c\)$/, cli: 'to-code c', name: 'plain.to-code-c.txt' },
    { input: hexdump, reading: 'any dump (--read auto)', writer: /\(to-code pascal\)$/, cli: '--read auto to-code pascal',
      name: 'hexdump.to-code-pascal.txt' },
  ];
  for (const c of cases) {
    await t.test(`${c.cli} of a ${(fs.statSync(c.input).size / 1048576).toFixed(1)} MiB file`, async () => {
      await page.selectOption('#reading', { label: c.reading });
      const writer = await page.$$eval('#writer option', (options, source) =>
        options.find((o) => new RegExp(source).test(o.textContent)).value, c.writer.source);
      await page.selectOption('#writer', writer);
      const got = await convertFile(page, 0, c.input, captions[0]);
      const want = path.join(scratch, 'cli-out');
      cliFile(c.cli, c.input, want);
      assert.equal(got.name, c.name);
      assert.equal(fs.statSync(got.saved).size, fs.statSync(want).size);
      assert.equal(sha256(got.saved), sha256(want));
      fs.rmSync(got.saved);
      fs.rmSync(want);
    });
  }
  await t.test('a file that auto refuses is refused with its place, and nothing is downloaded', async () => {
    const bad = path.join(scratch, 'bad.txt');
    // A line in the dump's own address form whose byte column breaks: a line
    // that holds no address may be passed over between addressed lines.
    fs.writeFileSync(bad, Buffer.concat([fs.readFileSync(hexdump).subarray(0, 79 * 1000), Buffer.from('00003e80  55 zz\n')]));
    await page.selectOption('#reading', { label: 'any dump (--read auto)' });
    await page.selectOption('#writer', '0');
    await page.setInputFiles('#upper-file', bad);
    await page.getByRole('button', { name: captions[0] }).click();
    const r = spawnSync(cli, ['--read', 'auto', 'to-byteset', bad]);
    assert.equal(r.status, 1);
    const [, place, what] = /line (\d+, column \d+) \(offset \d+\): (.*)/.exec(r.stderr.toString());
    await page.waitForFunction((want) => document.querySelector('#upper-note').textContent === want,
      `line ${place}: ${what}`);
    assert.equal(await page.$('#download-link[download="bad.to-byteset.txt"]'), null);
  });
  fs.rmSync(hexdump);
  fs.rmSync(dump);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the page makes no network request, from file:// or over HTTP, and its policy refuses one', async () => {
  const server = http.createServer((req, res) => {
    if (req.url === '/quorvel.html') {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end(fs.readFileSync(pagePath));
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  try {
    requests.length = 0;
    const page = await openPage(`${origin}/quorvel.html`);
    await box(page, 0).fill('55 8B EC');
    await page.getByRole('button', { name: captions[0] }).click();
    assert.equal(await box(page, 1).inputValue(), '{85,139,236}');
    const fetched = await page.evaluate(async (url) => {
      try { await fetch(url); return 'fetched'; } catch { return 'refused'; }
    }, `${origin}/probe`);
    assert.equal(fetched, 'refused');
    await page.context().close();
    const others = requests.filter((u) => u !== `${origin}/quorvel.html` && !u.startsWith('blob:'));
    assert.deepEqual(others, [], 'requests beyond the page itself');

    requests.length = 0;
    const local = await openPage();
    await box(local, 1).fill('Hi');
    await local.getByRole('button', { name: captions[3] }).click();
    assert.equal(await box(local, 0).inputValue(), '4869');
    await local.context().close();
    assert.deepEqual(requests.filter((u) => u !== pageUrl && !u.startsWith('blob:') && !u.startsWith('data:')), []);
  } finally {
    server.close();
  }
});

test('the keyboard walks the boxes, then the buttons in the window\'s order', async () => {
  const page = await openPage();
  const names = [];
  await page.focus('#upper-file');
  for (let i = 0; i < 14; ++i) {
    names.push(await page.evaluate(() => {
      const e = document.activeElement;
      return e.getAttribute('aria-label') || e.id || e.textContent;
    }));
    await page.keyboard.press('Tab');
  }
  const window = names.filter((n) => n === '编辑框_OD' || n === '编辑框_易语言' || captions.includes(n));
  assert.deepEqual(window.slice(0, 7), ['编辑框_OD', '编辑框_易语言', ...captions]);
  assert.ok(names.indexOf('upper-file') < names.indexOf('lower-file'), names.join(' | '));
  await page.context().close();
});

test('the buttons have the olive look, and the page fits a phone', async () => {
  const page = await openPage();
  const button = page.getByRole('button', { name: captions[0] });
  const look = async () => button.evaluate((e) => {
    const s = getComputedStyle(e);
    return { border: s.borderTopColor, background: s.backgroundImage + ' ' + s.backgroundColor };
  });
  const normal = await look();
  assert.equal(normal.border, 'rgb(55, 98, 6)');
  assert.match(normal.background, /rgb\(236, 225, 201\).*rgb\(226, 223, 214\)/);
  await button.hover();
  assert.match((await look()).background, /rgb\(229, 151, 0\)/, 'the orange ring under the mouse');
  await page.mouse.move(0, 0);
  await button.focus();
  assert.match((await look()).background, /rgb\(229, 151, 0\)/, 'the orange ring on focus');
  const boxLook = await box(page, 0).evaluate((e) => {
    const s = getComputedStyle(e);
    return [s.color, s.backgroundColor, s.borderTopColor];
  });
  assert.deepEqual(boxLook, ['rgb(0, 0, 0)', 'rgb(255, 255, 255)', 'rgb(164, 185, 127)']);
  await box(page, 0).fill('55 8B EC 83 EC 10');
  await page.getByRole('button', { name: captions[0] }).click();
  await page.mouse.move(0, 0);
  await page.screenshot({ path: path.join(artifacts, 'quorvel-web.png') });
  await page.context().close();

  const phone = await openPage(pageUrl, { width: 360, height: 740 });
  const overflow = await phone.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(overflow <= 0, `the page is ${overflow} px wider than a phone`);
  await phone.screenshot({ path: path.join(artifacts, 'quorvel-web-phone.png') });
  await phone.context().close();
});
