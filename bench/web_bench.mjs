// The application in a browser on loopback, measured: the time from
// navigation to the whole start screen in xterm.js (with WebGL through
// SwiftShader, and with the default DOM renderer), the bytes of a whole form
// session over the WebSocket, and the memory each session at once costs.
//   node bench/web_bench.mjs YOXAPP SCREEN_CELLS [--runs N]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  Chain, Differences, ExpectedScreens, LaunchBrowser, ReadScreen, RowText, WaitFor, sleep,
} from '../tests/web/webchain.mjs';

const args = process.argv.slice(2);
const [yoxapp, screenCells] = args.slice(0, 2).map((file) => path.resolve(file));
const runsAt = args.indexOf('--runs');
const Runs = runsAt >= 0 ? Number(args[runsAt + 1]) : 20;
const ConcurrentSessions = 5;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

// Times from the page's navigation start (performance.now()): the socket
// open, its first message, and the first moment the screen holds the
// whole start screen (colours included, but for the bold cells xterm.js
// draws in the default colour).
async function StartScreenTimes(browser, url, expected) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => {
    window.yoxTimes = {};
    const Native = window.WebSocket;
    window.WebSocket = class extends Native {
      constructor(...a) {
        super(...a);
        this.addEventListener('open', () => { window.yoxTimes.open = performance.now(); });
        this.addEventListener('message', () => { window.yoxTimes.firstByte ??= performance.now(); });
      }
    };
  });
  const want = [];
  const screen = expected.waits[0];
  for (let index = 0; index < 2000; index++) {
    const character = screen[2 * index];
    want.push(character === 0 || character === 0x20 || character === 0xff ? ' ' : String.fromCodePoint(expected.glyphs[character]));
  }
  await page.goto(url);
  // Polled in the page: the characters of every row, the cheapest full test.
  const done = await page.waitForFunction((wanted) => {
    const buffer = window.yoxTerminal && window.yoxTerminal.buffer.active;
    if (!buffer) return false;
    for (let y = 0; y < 25; y++) {
      const line = buffer.getLine(y);
      for (let x = 0; x < 80; x++) {
        if ((line.getCell(x).getChars() || ' ') !== wanted[y * 80 + x]) return false;
      }
    }
    return performance.now();
  }, { polling: 2, timeout: 20000 }, want);
  const complete = await done.jsonValue();
  const times = await page.evaluate(() => window.yoxTimes);
  const differences = Differences(await ReadScreen(page), screen, expected.glyphs)
    .filter((d) => d.kind !== 'bold-default');
  await page.close();
  if (differences.length > 0) throw new Error(`start screen differs in ${differences.length} cells`);
  return { complete, open: times.open, firstByte: times.firstByte };
}

// One whole session (the same keys as door_bytes' whole ANSI form session),
// its WebSocket payload in both directions.
async function SessionBytes(browser, url, fields) {
  const page = await browser.newPage();
  const client = await page.createCDPSession();
  await client.send('Network.enable');
  const bytes = { received: 0, sent: 0, framesReceived: 0 };
  client.on('Network.webSocketFrameReceived', ({ response }) => {
    bytes.received += Buffer.from(response.payloadData, response.opcode === 2 ? 'base64' : 'utf8').length;
    bytes.framesReceived++;
  });
  client.on('Network.webSocketFrameSent', ({ response }) => {
    bytes.sent += Buffer.from(response.payloadData, response.opcode === 2 ? 'base64' : 'utf8').length;
  });
  await page.goto(url.replace(/\/$/, '/?renderer=dom'));
  const row = async (number) => RowText(await ReadScreen(page), number);
  const cursor = () => page.evaluate(() => window.yoxTerminal.buffer.active.cursorY * 80 + window.yoxTerminal.buffer.active.cursorX);
  await WaitFor(async () => (await row(24)).includes('Enter'));
  await page.keyboard.press('Enter');
  await WaitFor(async () => (await row(10)).includes('Apply as an Ansi Artist'));
  await page.keyboard.press('1');
  await page.keyboard.press('Enter');
  const screenHas = async (text) => {
    const cells = await ReadScreen(page);
    for (let number = 1; number <= 25; number++) if (RowText(cells, number).includes(text)) return true;
    return false;
  };
  await WaitFor(() => screenHas('Handle/Alias'));
  for (let field = 0; field < fields; field++) {
    const before = await cursor();
    await page.keyboard.type('an answer');
    await page.keyboard.press('Enter');
    await WaitFor(async () => (await cursor()) !== before);
  }
  await WaitFor(async () => (await row(1)).startsWith('Thanks'));
  await page.keyboard.press('Enter');
  await WaitFor(async () => (await row(10)).includes('Apply as an Ansi Artist'));
  await page.keyboard.press('Escape');
  await sleep(300);
  await page.keyboard.press('Enter');
  await WaitFor(() => page.evaluate(() => document.body.dataset.state === 'ended'));
  await page.close();
  return bytes;
}

// Resident and proportional set size of a process in KiB; 0 for one gone.
function ProcessMemory(pid) {
  const read = (file) => { try { return fs.readFileSync(`/proc/${pid}/${file}`, 'utf8'); } catch { return ''; } };
  const kib = (text, field) => Number((text.match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm')) || [0, 0])[1]);
  const rollup = read('smaps_rollup');
  return { rss: kib(rollup, 'Rss'), pss: kib(rollup, 'Pss') };
}

function ChildrenOf(parent) {
  return fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map(Number).filter((pid) => {
    try { return Number(fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')[1]) === parent; }
    catch { return false; }
  });
}

// The inodes of the loopback sockets connected to this port.
function SocketsTo(port) {
  const hex = `:${port.toString(16).toUpperCase().padStart(4, '0')}`;
  return new Set(fs.readFileSync('/proc/net/tcp', 'utf8').split('\n').slice(1).map((line) => line.trim().split(/\s+/))
    .filter((fields) => fields.length > 9 && fields[2].endsWith(hex)).map((fields) => fields[9]));
}

function HoldsSocket(pid, inodes) {
  try {
    return fs.readdirSync(`/proc/${pid}/fd`).some((fd) => {
      const match = fs.readlinkSync(`/proc/${pid}/fd/${fd}`).match(/^socket:\[(\d+)\]$/);
      return match && inodes.has(match[1]);
    });
  } catch {
    return false;
  }
}

// Memory of each session process and of websockify's handler process for
// each connection, with this many sessions at the start screen at once.
async function MemoryPerSession(browser, chain, count) {
  const pages = [];
  for (let i = 0; i < count; i++) {
    const page = await browser.newPage();
    await page.goto(chain.url.replace(/\/$/, '/?renderer=dom'));
    await WaitFor(async () => RowText(await ReadScreen(page), 24).includes('Enter'));
    pages.push(page);
  }
  await sleep(500);
  // websockify forks a handler for every connection, the page's keep-alive
  // HTTP ones too: a session's handler is the one with a socket to the
  // program's port.
  const living = (list) => list.map(ProcessMemory).filter((memory) => memory.rss > 0);
  const sessions = living(ChildrenOf(chain.socat.pid));
  const toProgram = SocketsTo(chain.appPort);
  const handlers = living(ChildrenOf(chain.websockify.pid).filter((pid) => HoldsSocket(pid, toProgram)));
  const listener = { socat: ProcessMemory(chain.socat.pid), websockify: ProcessMemory(chain.websockify.pid) };
  for (const page of pages) await page.close();
  return { sessions, handlers, listener };
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'yoxweb-bench-'));
  const expected = ExpectedScreens(screenCells, [], 1, work);
  fs.rmSync(work, { recursive: true, force: true });
  let fields = 0;
  while (expected.file.includes(`a${fields + 1}\r\n`)) fields++;

  const chain = new Chain();
  await chain.start({ yoxapp, sessions: ConcurrentSessions + 1 });
  const browser = await LaunchBrowser();
  const rows = [];
  const row = (figure, value, note = '') => rows.push([figure, value, note]);
  const started = Date.now();
  const progress = (what) => console.error(`web_bench: ${what} (${((Date.now() - started) / 1000).toFixed(0)} s)`);
  try {
    for (const renderer of ['webgl', 'dom']) {
      const url = renderer === 'dom' ? `${chain.url}?renderer=dom` : chain.url;
      await StartScreenTimes(browser, url, expected);  // a first load warms the caches
      const samples = [];
      for (let run = 0; run < Runs; run++) samples.push(await StartScreenTimes(browser, url, expected));
      const ms = (key) => `${median(samples.map((s) => s[key])).toFixed(0)} ms`;
      row(`navigation to whole start screen, ${renderer}, median of ${Runs}`, ms('complete'),
        `min ${Math.min(...samples.map((s) => s.complete)).toFixed(0)}, max ${Math.max(...samples.map((s) => s.complete)).toFixed(0)}; target < 300 ms`);
      row(`  socket open, ${renderer}`, ms('open'));
      row(`  first byte from the program, ${renderer}`, ms('firstByte'));
    }
    progress('start screens timed');
    const sessions = [];
    for (let run = 0; run < 3; run++) sessions.push(await SessionBytes(browser, chain.url, fields));
    const received = median(sessions.map((s) => s.received));
    row('whole ANSI form session, program to page, median of 3', `${received} B`,
      `in ${median(sessions.map((s) => s.framesReceived))} frames; all runs ${sessions.map((s) => s.received).join(', ')} (backdrops differ)`);
    row('whole ANSI form session, page to program', `${median(sessions.map((s) => s.sent))} B`);
    progress('sessions counted');
    const memory = await MemoryPerSession(browser, chain, ConcurrentSessions);
    const mean = (list, key) => (list.reduce((sum, m) => sum + m[key], 0) / Math.max(1, list.length)).toFixed(0);
    row(`memory per session, yoxapp (${memory.sessions.length} at once)`, `${mean(memory.sessions, 'pss')} KiB PSS`,
      `${mean(memory.sessions, 'rss')} KiB RSS`);
    row(`memory per session, websockify's handler (${memory.handlers.length})`, `${mean(memory.handlers, 'pss')} KiB PSS`,
      `${mean(memory.handlers, 'rss')} KiB RSS`);
    row('websockify and socat listening', `${memory.listener.websockify.pss + memory.listener.socat.pss} KiB PSS`,
      `websockify ${memory.listener.websockify.rss} KiB RSS, socat ${memory.listener.socat.rss} KiB RSS`);
  } finally {
    await browser.close();
    await chain.stop();
  }
  const width = Math.max(...rows.map((r) => r[0].length));
  console.log(`${'web page on loopback'.padEnd(width)}  value`);
  for (const [figure, value, note] of rows) console.log(`${figure.padEnd(width)}  ${value.padEnd(16)} ${note}`);
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
