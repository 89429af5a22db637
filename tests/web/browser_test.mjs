// The application in a real browser, as a visitor meets it: headless
// Chromium opens the page that websockify serves, socat starts
// `yoxapp --web --sessions 2` for each connection, and one session script
// checks each stage: the start screen cell for cell against the program's
// own, the menu by arrows and digits, a whole form typed with editing keys,
// the file byte for byte in its connection's folder, a second tab at once
// in a folder of its own, a third one turned away, a session cut off
// mid-form from either end, the end by Exit, and a page that cannot reach
// the program.
//   node tests/web/browser_test.mjs YOXAPP SCREEN_CELLS
// YOX_WEB_SCREENSHOTS=DIR saves the menu and a form as PNG there.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  Chain, Differences, DrawnColours, ExpectedScreens, LaunchBrowser, ReadScreen, RowText, Status, WaitFor, WaitForScreen, sleep,
} from './webchain.mjs';

const [yoxapp, screenCells] = process.argv.slice(2).map((file) => file && path.resolve(file));
if (!yoxapp || !screenCells) {
  console.error('usage: browser_test.mjs YOXAPP SCREEN_CELLS');
  process.exit(2);
}

const Sessions = 2;
const EndedLine = 'The session has ended. Reload to start again.';
const FailedLine = 'The application could not be reached. Reload to try again.';
const FullLine = 'Sorry, every place for an application is taken just now; please try again in a few minutes.';
const MenuBox = { left: 24, right: 54, top: 7, bottom: 19 };  // the menu's box, 1-based, inclusive
const FirstItemRow = 10;
const Cyan = 3;

let passed = 0;
let failed = 0;
const started = Date.now();
function check(name, ok, detail = '') {
  if (ok) passed++; else failed++;
  const seconds = ((Date.now() - started) / 1000).toFixed(1);
  console.log(`${ok ? 'ok' : 'FAILED'} - ${name}${ok || !detail ? '' : `: ${detail}`} (${seconds} s)`);
  return ok;
}

function describe(differences) {
  return `${differences.length} cells differ, first ${JSON.stringify(differences.slice(0, 3))}`;
}


// Waits for the screen (or the cells listed) to be as expected and returns
// the differences that count.
async function screenAsExpected(page, screen, what, indices) {
  await WaitForScreen(page, (cells) => Differences(cells, screen, expected.glyphs, indices));
  return Differences(await ReadScreen(page), screen, expected.glyphs, indices);
}

function indicesWhere(inside) {
  const list = [];
  for (let index = 0; index < 2000; index++) {
    const column = index % 80 + 1;
    const row = Math.floor(index / 80) + 1;
    if (inside(column, row)) list.push(index);
  }
  return list;
}
const inBox = (column, row) =>
  column >= MenuBox.left && column <= MenuBox.right && row >= MenuBox.top && row <= MenuBox.bottom;
const BoxCells = indicesWhere(inBox);
const OutsideBoxCells = indicesWhere((column, row) => !inBox(column, row));

// The menu item shown selected: the one whose row has the cyan bar.
async function selectedItem(page) {
  const cells = await ReadScreen(page);
  for (let item = 1; item <= 7; item++) {
    const cell = cells[(FirstItemRow + item - 2) * 80 + MenuBox.left];
    if (DrawnColours(cell).bg === Cyan) return item;
  }
  return 0;
}

async function waitForItem(page, item) {
  await WaitFor(async () => (await selectedItem(page)) === item, 5000);
  return selectedItem(page);
}

async function cursor(page) {
  return page.evaluate(() => [window.yoxTerminal.buffer.active.cursorX, window.yoxTerminal.buffer.active.cursorY]);
}

// Ends a field with Enter and waits for the cursor to leave it.
async function enterField(page) {
  const before = await cursor(page);
  await page.keyboard.press('Enter');
  await WaitFor(async () => (await cursor(page)).join() !== before.join(), 5000);
}

async function ctrl(page, key) {
  await page.keyboard.down('Control');
  await page.keyboard.press(key);
  await page.keyboard.up('Control');
}

// Field 1 with every editing key, field 2 typed, cleared (Ctrl+X) and typed
// again, the rest typed as they are: each comes out as "a<n>".
async function typeAnswer(page, field) {
  if (field === 1) {
    await page.keyboard.type('xzb');
    await page.keyboard.press('Home');
    await page.keyboard.press('Delete');      // "zb"
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Backspace');   // "b", the cursor at its start
    await page.keyboard.press('Insert');
    await page.keyboard.type('a');            // overwrites: "a"
    await page.keyboard.press('Insert');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('End');
    await page.keyboard.type('1');
  } else if (field === 2) {
    await page.keyboard.type('junk');
    await ctrl(page, 'x');
    await page.keyboard.type('a2');
  } else {
    await page.keyboard.type(`a${field}`);
  }
}

function fieldCount(file) {
  let count = 0;
  while (file.includes(`a${count + 1}\r\n`)) count++;
  return count;
}

function readFolderFile(chain, folder, name) {
  const file = path.join(chain.out, folder, name);
  return fs.existsSync(file) ? fs.readFileSync(file) : null;
}

async function openTab(browser, chain) {
  const page = await browser.newPage();
  await page.goto(chain.url);
  return page;
}

let expected;

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'yoxweb-expect-'));
  // Enter at the start screen, 1 and Enter at the menu: the form's first field.
  expected = ExpectedScreens(screenCells, [0x0d, 0x31, 0x0d], 1, work);
  fs.rmSync(work, { recursive: true, force: true });
  const [startScreen, menuScreen, , formScreen] = expected.waits;
  const fields = fieldCount(expected.file.toString('latin1'));

  const chain = new Chain();
  await chain.start({ yoxapp, sessions: Sessions });
  const browser = await LaunchBrowser();
  let stopped = false;
  try {
    // --- A: the start screen --------------------------------------------
    const a = await openTab(browser, chain);
    let differences = await screenAsExpected(a, startScreen, 'start screen');
    check('start screen: every cell as the program draws it', differences.length === 0, describe(differences));
    await WaitFor(async () => (await Status(a)).renderer === 'webgl', 5000);
    const status = await Status(a);
    check('the page is connected and draws with WebGL', status.state === 'open' && status.renderer === 'webgl',
      JSON.stringify(status));
    check('the keyboard focus is on the screen on load',
      await a.evaluate(() => document.activeElement === window.yoxTerminal.textarea));
    const fits = await a.evaluate(() => {
      const box = window.yoxTerminal.element.querySelector('.xterm-screen').getBoundingClientRect();
      return { width: box.width, height: box.height, right: box.right, bottom: box.bottom,
        windowWidth: innerWidth, windowHeight: innerHeight };
    });
    check('the 80x25 screen is scaled to fit the window', fits.right <= fits.windowWidth &&
      fits.bottom <= fits.windowHeight && (fits.width > 0.8 * fits.windowWidth || fits.height > 0.8 * fits.windowHeight),
    JSON.stringify(fits));
    const folders = chain.folders();
    check('the connection has its own folder, 0700', folders.length === 1 &&
      /^web-\d{8}-\d{6}-001$/.test(folders[0]) &&
      (fs.statSync(path.join(chain.out, folders[0])).mode & 0o777) === 0o700, JSON.stringify(folders));
    const folderA = folders[0];
    check('the log names the peer and the folder',
      new RegExp(`start peer=127\\.0\\.0\\.1:\\d+ folder="${folderA}" connection=web`).test(chain.log), chain.log);

    // --- A: the menu by arrows and digits --------------------------------
    await a.keyboard.press('Enter');
    differences = await screenAsExpected(a, menuScreen, 'menu', BoxCells);
    check('menu: the box as the program draws it', differences.length === 0, describe(differences));
    const cells = await ReadScreen(a);
    const around = expected.backdrops.map((screen) =>
      screen && Differences(cells, screen, expected.glyphs, OutsideBoxCells));
    const backdrop = around.findIndex((list) => list && list.length === 0);
    const closest = around.filter(Boolean).sort((x, y) => x.length - y.length)[0];
    check('menu: around the box one of the six backdrops, cell for cell', backdrop >= 1, describe(closest));
    if (process.env.YOX_WEB_SCREENSHOTS) {
      await a.screenshot({ path: path.join(process.env.YOX_WEB_SCREENSHOTS, 'web-menu.png') });
    }
    await a.keyboard.press('ArrowDown');
    await a.keyboard.press('ArrowDown');
    check('Down twice selects item 3', (await waitForItem(a, 3)) === 3);
    await a.keyboard.press('ArrowUp');
    check('Up selects item 2', (await waitForItem(a, 2)) === 2);
    await a.keyboard.press('4');
    check('the digit 4 selects item 4', (await waitForItem(a, 4)) === 4);
    await a.keyboard.press('1');
    check('the digit 1 selects item 1', (await waitForItem(a, 1)) === 1);

    // --- A: a whole form --------------------------------------------------
    await a.keyboard.press('Enter');
    differences = await screenAsExpected(a, formScreen, 'form');
    check('form: every cell as the program draws it', differences.length === 0, describe(differences));
    for (let field = 1; field <= fields; field++) {
      await typeAnswer(a, field);
      if (field === 3 && process.env.YOX_WEB_SCREENSHOTS) {
        await sleep(300);
        await a.screenshot({ path: path.join(process.env.YOX_WEB_SCREENSHOTS, 'web-form.png') });
      }
      await enterField(a);
    }
    const thanked = await WaitFor(async () => RowText(await ReadScreen(a), 1).startsWith('Thanks for filling out'));
    check(`form: ${fields} fields typed, the closing message shown`, thanked, RowText(await ReadScreen(a), 1));
    const fileA = readFolderFile(chain, folderA, 'yox-ansi.app');
    check('the file in the connection\'s folder is byte for byte the expected one',
      fileA !== null && fileA.equals(expected.file), fileA ? `${fileA.length} bytes, want ${expected.file.length}` : 'no file');

    // --- B: a second tab at once ------------------------------------------
    const b = await openTab(browser, chain);
    differences = await screenAsExpected(b, startScreen);
    check('a second tab at once gets the start screen', differences.length === 0, describe(differences));
    const folderB = chain.folders().find((name) => name !== folderA);
    check('the second tab has a folder of its own, named later', chain.folders().length === 2 && folderB > folderA,
      JSON.stringify(chain.folders()));
    await b.keyboard.press('Enter');
    await WaitFor(async () => RowText(await ReadScreen(b), FirstItemRow).includes('Apply as an Ansi Artist'));
    await b.keyboard.press('3');
    await b.keyboard.press('Enter');
    await WaitFor(async () => (await cursor(b))[1] > 0, 5000);
    await sleep(200);
    for (const answer of ['b1', 'b2']) {
      await b.keyboard.type(answer);
      await enterField(b);
    }
    await b.keyboard.type('b3');  // not ended: it must not reach the file

    // --- C: one more than the places ---------------------------------------
    const c = await openTab(browser, chain);
    const turnedAway = await WaitFor(async () => (await Status(c)).state === 'ended');
    const cStatus = await Status(c);
    check('a third tab is turned away with a line and the page says the session ended',
      turnedAway && RowText(await ReadScreen(c), 1).startsWith(FullLine.slice(0, 80)) && cStatus.line === EndedLine,
      `${RowText(await ReadScreen(c), 1)} / ${JSON.stringify(cStatus)}`);
    check('the third tab got no folder, the log says why',
      chain.folders().length === 2 && chain.log.includes('refused reason=full'), JSON.stringify(chain.folders()));

    // --- B: the session cut off mid-form from the program's end -------------
    const pidB = chain.sessionPid(folderB);
    check('the log gives the second session\'s process', pidB > 0, chain.log);
    if (pidB > 0) process.kill(pidB, 'SIGHUP');
    const ended = await WaitFor(async () => (await Status(b)).state === 'ended');
    check('a session ended mid-form: the page says so', ended && (await Status(b)).line === EndedLine,
      JSON.stringify(await Status(b)));
    const fileB = (readFolderFile(chain, folderB, 'yox-code.app') ?? Buffer.alloc(0)).toString('latin1');
    check('a session ended mid-form: its ended fields are on disk, the unended one not',
      /^[^\r\n]*b1\r\n[^\r\n]*b2\r\n$/.test(fileB), JSON.stringify(fileB));

    // --- D: a tab closed mid-form (the caller's end) ------------------------
    const d = await openTab(browser, chain);
    await screenAsExpected(d, startScreen);
    const folderD = chain.folders().find((name) => name !== folderA && name !== folderB);
    check('the place the cut-off session held is free again', Boolean(folderD), JSON.stringify(chain.folders()));
    await d.keyboard.press('Enter');
    await WaitFor(async () => RowText(await ReadScreen(d), FirstItemRow).includes('Apply as an Ansi Artist'));
    await d.keyboard.press('Enter');
    await WaitFor(async () => (await cursor(d))[1] > 0, 5000);
    await sleep(200);
    await d.keyboard.type('d1');
    await enterField(d);
    await d.close();
    const pidD = chain.sessionPid(folderD);
    const lost = await WaitFor(() => chain.log.includes(`yoxapp[web ${pidD}]: carrier-lost`));
    const fileD = (readFolderFile(chain, folderD, 'yox-ansi.app') ?? Buffer.alloc(0)).toString('latin1');
    check('a tab closed mid-form: the program sees the line drop and keeps the ended field',
      lost && /^[^\r\n]*d1\r\n$/.test(fileD), `${JSON.stringify(fileD)} ${chain.log}`);

    // --- A: Exit from the menu ---------------------------------------------
    await a.keyboard.press('Enter');  // the closing message
    await waitForItem(a, 1);
    check('the log says the form was saved', chain.log.includes('saved kind=ansi file="yox-ansi.app"'), chain.log);
    await a.keyboard.press('Escape');
    check('Esc selects Exit', (await waitForItem(a, 7)) === 7);
    await a.keyboard.press('Enter');
    const exited = await WaitFor(async () => (await Status(a)).state === 'ended');
    check('Exit ends the session and the page says so', exited && (await Status(a)).line === EndedLine,
      JSON.stringify(await Status(a)));
    const pidA = chain.sessionPid(folderA);
    check('the log ends the first session with exit status 0',
      chain.log.includes(`yoxapp[web ${pidA}]: exit status=0`), chain.log);

    // --- E: the program's port gone -----------------------------------------
    await chain.stopGroup(chain.socat);
    const e = await openTab(browser, chain);
    const unreachable = await WaitFor(async () => (await Status(e)).state === 'failed');
    check('a page that cannot reach the program says so', unreachable && (await Status(e)).line === FailedLine,
      JSON.stringify(await Status(e)));
    // Nothing but log lines on the sessions' standard error (no sanitizer
    // report, no stray message); socat notes the sessions that ended by a
    // hang-up.
    const stray = chain.log.split('\n').filter((line) => line &&
      !/^yoxapp\[web \d+\]: [a-z-]+( |$)/.test(line) && !/ E waitpid\(\): child \d+ exited on signal 1$/.test(line));
    check('the sessions wrote nothing but log lines', stray.length === 0, stray.slice(0, 5).join(' | '));
  } finally {
    await browser.close();
    stopped = await chain.stop();
  }
  check('websockify and socat stopped with everything they started', stopped);
  console.log(`${passed} passed, ${failed} failed`);
  process.exitCode = failed === 0 ? 0 : 1;
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
