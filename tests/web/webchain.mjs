// What the browser test and the web benchmark share: the chain on 127.0.0.1
// (the page built, websockify, socat starting `yoxapp --web`), headless
// Chromium, and the screen as xterm.js holds it next to the screens the
// program shows on the headless console (tests/programs/screen_cells).
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

export const Root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const require = createRequire(path.join(Root, 'web', 'package.json'));
export const puppeteer = require('puppeteer-core');

export const Columns = 80;
export const Rows = 25;
// A bound against hangs, never a measurement.
export const WaitLimitMs = 15000;

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// ---------------------------------------------------------------------------
// The expected screens: {glyphs, backdrops[1..6], waits[], file (Buffer)}.

export function ExpectedScreens(screenCells, keyBytes, kind, directory) {
  const text = execFileSync(screenCells, [Buffer.from(keyBytes).toString('hex'), String(kind)], {
    cwd: directory, encoding: 'utf8', maxBuffer: 1 << 26,
  });
  const expected = { glyphs: null, backdrops: [], waits: [], file: null };
  for (const line of text.split('\n').filter(Boolean)) {
    const item = JSON.parse(line);
    if (item.glyphs) expected.glyphs = item.glyphs;
    else if (item.backdrop) expected.backdrops[item.backdrop] = Buffer.from(item.screen, 'hex');
    else if (item.wait !== undefined) expected.waits[item.wait] = Buffer.from(item.screen, 'hex');
    else if (item.file !== undefined) expected.file = Buffer.from(item.file, 'hex');
  }
  return expected;
}

// ---------------------------------------------------------------------------
// The servers, each in a process group of its own so that stopping it stops
// what it forked.

function FreePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function Listening(port) {
  const hex = port.toString(16).toUpperCase().padStart(4, '0');
  return fs.readFileSync('/proc/net/tcp', 'utf8').includes(`0100007F:${hex} 00000000:0000 0A`);
}

export class Chain {
  // sessions: yoxapp's --sessions; socat's max-children leaves room above it
  // for the refusals.
  async start({ yoxapp, sessions, extraArguments = [] }) {
    this.directory = fs.mkdtempSync(path.join(os.tmpdir(), 'yoxweb-'));
    this.page = path.join(this.directory, 'page');
    this.out = path.join(this.directory, 'out');
    fs.mkdirSync(this.out);
    execFileSync(path.join(Root, 'web', 'build.sh'), [this.page], { stdio: ['ignore', 'ignore', 'inherit'] });
    this.port = await FreePort();
    this.appPort = await FreePort();
    this.log = '';
    const command = [yoxapp, '--web', '--out', this.out, '--sessions', String(sessions), ...extraArguments].join(' ');
    this.socat = spawn('socat', [
      `TCP-LISTEN:${this.appPort},bind=127.0.0.1,reuseaddr,fork,max-children=${sessions + 4}`,
      `EXEC:${command},nofork`,
    ], { detached: true, stdio: ['ignore', 'ignore', 'pipe'] });
    this.socat.stderr.on('data', (data) => { this.log += data.toString(); });
    this.websockify = spawn('websockify', ['--web', this.page, `127.0.0.1:${this.port}`, `127.0.0.1:${this.appPort}`],
      { detached: true, stdio: ['ignore', 'ignore', 'ignore'] });
    const deadline = Date.now() + WaitLimitMs;
    while (!(Listening(this.port) && Listening(this.appPort))) {
      if (Date.now() > deadline) throw new Error('websockify or socat did not start listening');
      await sleep(20);
    }
    this.url = `http://127.0.0.1:${this.port}/`;
  }

  // Ends a server and everything it started; true once the group is gone.
  async stopGroup(child) {
    if (!child || child.exitCode !== null || child.signalCode !== null) return true;
    const gone = () => { try { process.kill(-child.pid, 0); return false; } catch { return true; } };
    try { process.kill(-child.pid, 'SIGTERM'); } catch { return true; }
    for (let tries = 0; tries < 50 && !gone(); tries++) await sleep(50);
    if (!gone()) process.kill(-child.pid, 'SIGKILL');
    for (let tries = 0; tries < 50 && !gone(); tries++) await sleep(50);
    return gone();
  }

  async stop() {
    const socatGone = await this.stopGroup(this.socat);
    const websockifyGone = await this.stopGroup(this.websockify);
    fs.rmSync(this.directory, { recursive: true, force: true });
    return socatGone && websockifyGone;
  }

  folders() {
    return fs.readdirSync(this.out).filter((name) => name.startsWith('web-')).sort();
  }

  // The process id of the session that logged this folder.
  sessionPid(folder) {
    const match = this.log.match(new RegExp(`yoxapp\\[web (\\d+)\\]: start peer=\\S+ folder="${folder}"`));
    return match ? Number(match[1]) : 0;
  }
}

// ---------------------------------------------------------------------------
// The browser.

export async function LaunchBrowser() {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    // As root Chromium needs --no-sandbox; SwiftShader gives headless
    // Chromium the WebGL the page draws with; and it is kept from reaching
    // out to the network for updates and the like, which a closed machine
    // refuses many times over.
    args: ['--no-sandbox', '--enable-unsafe-swiftshader', '--window-size=1024,768', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-quic'],
    defaultViewport: { width: 1024, height: 768 },
  });
}

// Every cell as xterm.js holds it.
export function ReadScreen(page) {
  return page.evaluate(() => {
    const buffer = window.yoxTerminal.buffer.active;
    const cells = [];
    for (let y = 0; y < 25; y++) {
      const line = buffer.getLine(buffer.viewportY + y);
      for (let x = 0; x < 80; x++) {
        const cell = line.getCell(x);
        cells.push({
          chars: cell.getChars(),
          fgDefault: cell.isFgDefault(), fg: cell.getFgColor(),
          bgDefault: cell.isBgDefault(), bg: cell.getBgColor(),
          bold: cell.isBold() !== 0, blink: cell.isBlink() !== 0,
        });
      }
    }
    return cells;
  });
}

export function RowText(cells, row) {
  return cells.slice((row - 1) * 80, row * 80).map((cell) => cell.chars || ' ').join('');
}

// ANSI numbers its colours red first (1 red, 4 blue), the PC blue first;
// the swap is its own inverse.
const PcColour = (ansi) => [0, 4, 2, 6, 1, 5, 3, 7][ansi & 7] | (ansi & 8);

// The colour a cell is drawn in, in a PC attribute's numbers: xterm.js
// draws bold in the bright colour only where the foreground is one of the
// eight palette colours; on the default foreground bold stays light grey.
export function DrawnColours(cell) {
  let fg = cell.fgDefault ? 7 : PcColour(cell.fg);
  if (cell.bold && !cell.fgDefault && fg < 8) fg += 8;
  return { fg, bg: cell.bgDefault ? 0 : PcColour(cell.bg) };
}

const IsBlank = (byte) => byte === 0 || byte === 0x20 || byte === 0xff;

// The cells (0-based index list, all by default) where xterm.js differs from
// the expected screen. A blank cell shows only its background. Each
// difference is {column, row, kind, want, got}; kind "bold-default" is a
// bright colour sent as bold on the default foreground.
export function Differences(cells, screen, glyphs, indices) {
  const differences = [];
  for (const index of indices ?? cells.keys()) {
    const character = screen[2 * index];
    const attribute = screen[2 * index + 1];
    const cell = cells[index];
    const drawn = DrawnColours(cell);
    const at = { column: index % 80 + 1, row: Math.floor(index / 80) + 1 };
    const wantBg = (attribute >> 4) & 7;
    if (IsBlank(character)) {
      if ((cell.chars || ' ') !== ' ') differences.push({ ...at, kind: 'char', want: ' ', got: cell.chars });
      else if (drawn.bg !== wantBg) differences.push({ ...at, kind: 'colour', want: attribute, got: drawn });
      continue;
    }
    const want = String.fromCodePoint(glyphs[character]);
    if (cell.chars !== want) {
      differences.push({ ...at, kind: 'char', want, got: cell.chars });
    } else if (drawn.fg !== (attribute & 15) || drawn.bg !== wantBg || cell.blink !== Boolean(attribute & 0x80)) {
      const boldDefault = cell.bold && cell.fgDefault && (attribute & 15) === 15;
      differences.push({ ...at, kind: boldDefault ? 'bold-default' : 'colour', want: attribute, got: drawn });
    }
  }
  return differences;
}

// Polls until check(cells) gives an empty list of differences or the limit
// passes; returns the last list.
export async function WaitForScreen(page, check, limitMs = WaitLimitMs) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    const differences = check(await ReadScreen(page));
    if (differences.length === 0 || Date.now() > deadline) return differences;
    await sleep(25);
  }
}

export async function WaitFor(condition, limitMs = WaitLimitMs) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    if (await condition()) return true;
    if (Date.now() > deadline) return false;
    await sleep(25);
  }
}

// The page's status: its state (connecting, open, ended, failed) and line.
export function Status(page) {
  return page.evaluate(() => ({
    state: document.body.dataset.state,
    line: document.getElementById('status').textContent,
    renderer: document.body.dataset.renderer,
  }));
}
