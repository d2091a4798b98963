// The web page in Debian's headless Chromium, driven by puppeteer-core: one case per run.
//   node web_page_test.mjs CASE --site DIR --build DIR
// Cases: start (banner, first screen time, a notebook created and a line typed, the picture and
// text grid equal to kly-play's for the same keys), reload (the line and a note survive a
// reload of the tab; a second tab waits until the first is closed), pgn (a game file imported through the page; its alternates appear),
// files (a downloaded notebook passes dbfdump and ndxdump and opens in kly-play; a notebook
// made by kly-play uploads and opens in the page), mouse (moves entered by clicks and a drag on
// the canvas, the screen equal to kly-play's for the same clicks).
// On a phone (Chromium's mobile emulation: touch, 390 x 844, device scale 3): phone_keys (a
// notebook named and opened through the text field with the input events a soft keyboard sends,
// a line entered with the key bar, a note typed with an accent, the bar's F9 and Esc, each screen
// equal to kly-play's), phone_board (a line entered by taps and by a touch drag on the board's
// view, a list entry picked by a tap), phone_glyph (the text panes' glyphs measured on the page at
// 390 px wide), phone_offline (an updated site is shown at the next start and keeps the notebook;
// a reload with the server gone shows the notebook, through the service worker), phone_files (the downloaded zip uploads again and opens; an import's error
// names the user's file).
// Exit status 0 passed, 1 failed, 77 skipped (no Chromium, no emscripten build, no puppeteer-core).
import {execFileSync, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {createRequire} from 'node:module';

const kSkip = 77;
const kWaitMs = 60000;  // the longest wait for the page, generous for a loaded machine
const args = process.argv.slice(2);
const testCase = args[0];
const option = (name) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : undefined;
};
const site = path.resolve(option('--site') || '.');
const build = path.resolve(option('--build') || '.');
const chromium = process.env.KLY_CHROMIUM || '/usr/bin/chromium';

function skip(why) {
  console.log('SKIPPED: ' + why);
  process.exit(kSkip);
}
function fail(why) {
  console.log('FAIL: ' + testCase + ': ' + why);
  process.exitCode = 1;
  throw new Error(why);
}
function check(condition, why) {
  if (!condition) fail(why);
}

if (!fs.existsSync(chromium)) skip('no Chromium at ' + chromium);
if (!fs.existsSync('/usr/bin/emcc') && !fs.existsSync(path.join(site, 'kly.wasm'))) {
  skip('no emscripten to build the page with');
}
for (const f of ['index.html', 'kly.js', 'kly.wasm', 'kly_page.js']) {
  check(fs.existsSync(path.join(site, f)), 'the page is not built: no ' + f + ' in ' + site +
        ' (scripts/web.sh build)');
}
let puppeteer;
try {
  const require = createRequire(path.join(process.env.KLY_NPM_MODULES || '', 'x.js'));
  puppeteer = require('puppeteer-core');
} catch (e) {
  skip('puppeteer-core is not installed (scripts/install-deps.sh)');
}

const play = path.join(build, 'src/app/kly-play');
const dbfdump = path.join(build, 'tools/dbfdump');
const ndxdump = path.join(build, 'tools/ndxdump');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kly-web-'));

// ---- The page served from the site folder, on a free port of 127.0.0.1 ----

const kTypes = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.css': 'text/css', '.svg': 'image/svg+xml', '.webmanifest': 'application/manifest+json'};
const sockets = new Set();
// An update of the site: a text of index.html and of the service worker replaced as served.
let siteUpdate = null;
const server = http.createServer((req, res) => {
  const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') ||
               'index.html';
  const file = path.join(site, path.normalize(name));
  if (!file.startsWith(site + path.sep) || !fs.statSync(file, {throwIfNoEntry: false})?.isFile()) {
    res.writeHead(404);
    res.end();
    return;
  }
  res.writeHead(200, {'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream',
                      'Cache-Control': 'no-cache'});
  if (siteUpdate && (name === 'index.html' || name === 'kly_worker.js')) {
    res.end(fs.readFileSync(file, 'utf8').replace(siteUpdate.from, siteUpdate.to));
    return;
  }
  fs.createReadStream(file).pipe(res);
});
server.on('connection', (socket) => {
  sockets.add(socket);
  socket.on('close', () => sockets.delete(socket));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
// The network cut: the server stops and its open connections are dropped.
async function cutNetwork() {
  await new Promise((resolve) => {
    server.close(resolve);
    for (const s of sockets) s.destroy();
  });
}
const url = 'http://127.0.0.1:' + server.address().port + '/';

const browser = await puppeteer.launch({
  executablePath: chromium,
  ignoreDefaultArgs: true,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync',
         '--user-data-dir=' + path.join(work, 'profile'), 'about:blank'],
});
const outside = [];
// The phone cases run in a tab with Chromium's mobile emulation.
const phone = testCase.startsWith('phone_');
const kPhone = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true};
// A tab that reports the page's errors and console, and any request that leaves the page's server.
async function newTab() {
  const tab = await browser.newPage();
  tab.on('request', (r) => {
    if (!r.url().startsWith(url) && !r.url().startsWith('data:') && !r.url().startsWith('blob:')) {
      outside.push(r.url());
    }
  });
  tab.on('pageerror', (e) => console.log('page error: ' + e.message));
  tab.on('console', (m) => console.log('page: ' + m.text()));
  await tab.setViewport(phone ? kPhone : {width: 1280, height: 1000});
  return tab;
}
let page = await newTab();

// ---- Keys: the names of kly-play's key scripts, sent as real key events ----

const kKeyNames = {
  Esc: 'Escape', Enter: 'Enter', Space: 'Space', Backspace: 'Backspace', Home: 'Home', End: 'End',
  PgUp: 'PageUp', PgDn: 'PageDown', Ins: 'Insert', Del: 'Delete', Up: 'ArrowUp',
  Down: 'ArrowDown', Left: 'ArrowLeft', Right: 'ArrowRight',
};

async function waitIdle() {
  await page.waitForFunction(() => window.kly && window.kly.idle(), {timeout: kWaitMs});
  // Twice, a frame apart: the program has drawn everything the keys asked for.
  await new Promise((r) => setTimeout(r, 50));
  await page.waitForFunction(() => window.kly.idle(), {timeout: kWaitMs});
}

async function keys(tokens) {
  await page.focus('#screen');
  for (const t of tokens) {
    if (t.startsWith('"')) {
      for (const ch of t.slice(1, -1)) {
        if (ch.charCodeAt(0) < 128) {
          await page.keyboard.type(ch);
        } else {  // a letter of another layout: its key event as that keyboard sends it
          await page.$eval('#screen', (e, key) => {
            e.dispatchEvent(new KeyboardEvent('keydown', {key, code: 'Digit2', bubbles: true, cancelable: true}));
          }, ch);
        }
      }
    } else if (/^F([1-9]|10)$/.test(t)) {
      await page.keyboard.press(t);
    } else if (t.startsWith('Alt-')) {
      await page.keyboard.down('Alt');
      await page.keyboard.press('Key' + t.slice(4).toUpperCase());
      await page.keyboard.up('Alt');
    } else {
      check(kKeyNames[t], 'no key ' + t);
      await page.keyboard.press(kKeyNames[t]);
    }
  }
  await waitIdle();
}

async function open() {
  const started = Date.now();
  await page.goto(url, {waitUntil: 'load'});
  await page.waitForFunction(() => window.kly && window.kly.firstScreenMs() !== null,
                             {timeout: kWaitMs});
  await waitIdle();
  const ms = await page.evaluate(() => window.kly.firstScreenMs());
  return {firstScreenMs: ms, wallMs: Date.now() - started};
}

const screenText = () => page.evaluate(() => window.kly.screenText());
const row = (text, r) => text.split('\n')[r];

// kly-play on a folder with the same tokens; its final screen as {png, txt}.
function klyPlay(dir, tokens, name) {
  fs.mkdirSync(dir, {recursive: true});
  const png = path.join(work, name + '.png');
  const txt = path.join(work, name + '.txt');
  const r = spawnSync(play, ['--dir', dir, ...tokens, 'shot:' + path.join(work, name)],
                      {encoding: 'utf8'});
  check(r.status === 0, 'kly-play ended with ' + r.status + ': ' + r.stderr);
  return {png, txt: fs.readFileSync(txt, 'utf8')};
}

// Pixels of a PNG decoded by the browser, as [r, g, b, a, ...].
async function pngPixels(file) {
  const data = fs.readFileSync(file).toString('base64');
  return page.evaluate(async (b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], {type: 'image/png'}),
                                           {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
    const c = document.createElement('canvas');
    c.width = bitmap.width;
    c.height = bitmap.height;
    const g = c.getContext('2d');
    g.drawImage(bitmap, 0, 0);
    return {width: c.width, height: c.height, pixels: Array.from(g.getImageData(0, 0, c.width, c.height).data)};
  }, data);
}

async function samePicture(pngFile, what) {
  const want = await pngPixels(pngFile);
  check(want.width === 640 && want.height === 350, what + ': kly-play PNG is ' + want.width + 'x' + want.height);
  const got = await page.evaluate(() => window.kly.framePixels());
  let differ = 0;
  let first = -1;
  for (let i = 0; i < got.length; i += 4) {
    if (got[i] !== want.pixels[i] || got[i + 1] !== want.pixels[i + 1] || got[i + 2] !== want.pixels[i + 2]) {
      if (first < 0) first = i / 4;
      ++differ;
    }
  }
  check(got.length === want.pixels.length, what + ': frame has ' + got.length / 4 + ' pixels');
  check(differ === 0, what + ': ' + differ + ' pixels differ from kly-play, the first at x ' +
        (first % 640) + ' y ' + Math.floor(first / 640));
}

// ---- The cases ----

// The notebook and line of the README's example, typed in the page and in kly-play.
const kLine = ['"openings"', 'Enter', '"C"', 'Down', 'Down', '"e4"', 'Enter', 'Enter',
               'Down', '"e5"', 'Enter', 'Enter', 'Down', '"Nf3"', 'Enter', 'Enter'];

async function caseStart() {
  const t = await open();
  console.log('first screen ' + t.firstScreenMs.toFixed(0) + ' ms after navigation start (' +
              t.wallMs + ' ms for the test to see it)');
  const text = await screenText();
  check(row(text, 17).slice(51).startsWith('KLY Chess Notebook 1.02'), 'no banner: ' + row(text, 17));
  check(row(text, 23).startsWith('Enter Filename'), 'no file-name prompt: ' + row(text, 23));
  const shape = await page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return {w: r.width, h: r.height};
  });
  check(Math.abs(shape.w / shape.h - 4 / 3) < 0.01, 'the screen is not 4:3: ' + JSON.stringify(shape));
  const first = klyPlay(path.join(work, 'first'), [], 'first');
  await samePicture(first.png, 'first screen');
  check(first.txt === text, 'first screen text differs from kly-play');

  // The line, and a note begun with a letter beyond ASCII (code page 437, as in the window).
  const lineAndNote = [...kLine, 'F8', '"Caf\u00e9 au lait"'];
  await keys(lineAndNote);
  const played = klyPlay(path.join(work, 'line'), lineAndNote, 'line');
  const lineText = await screenText();
  check(lineText === played.txt, 'text grid differs from kly-play:\n' + lineText + '\n---\n' + played.txt);
  check(row(lineText, 2).includes('N-KB3'), 'the line is not shown:\n' + lineText);
  check(row(lineText, 8).slice(50).startsWith('Caf\u00e9 au lait'), 'the note is not shown:\n' + lineText);
  await samePicture(played.png, 'after the line');
  await keys(['Esc']);
  // The shown canvas is the frame scaled: the middle of a board square has the frame's colour.
  const sample = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const g = c.getContext('2d');
    const sx = c.width / 640, sy = c.height / 350;
    const at = (x, y) => Array.from(g.getImageData(Math.floor(x * sx), Math.floor(y * sy), 1, 1).data);
    const f = window.kly.framePixels();
    const frameAt = (x, y) => f.slice((y * 640 + x) * 4, (y * 640 + x) * 4 + 4);
    return {shown: at(10, 16), frame: frameAt(10, 16)};
  });
  check(JSON.stringify(sample.shown) === JSON.stringify(sample.frame),
        'the canvas does not show the frame: ' + JSON.stringify(sample));
  // A key's effect is drawn at once (reported, not asserted): Up steps back one move.
  await keys(['Up']);
  console.log('key to frame ' + (await page.evaluate(() => window.kly.keyToFrameMs())).toFixed(1) + ' ms');
  // F5 stays the program's: the page is not reloaded.
  const frames = await page.evaluate(() => window.kly.firstScreenMs());
  await page.keyboard.press('F5');
  await waitIdle();
  check(await page.evaluate(() => window.kly.firstScreenMs()) === frames, 'F5 reloaded the page');
}

async function caseReload() {
  await open();
  await keys(kLine);
  await keys(['F8', '"A quiet start"']);
  await keys(['Esc']);  // the note is stored; the notebook stays open
  check((await page.evaluate(() => window.kly.openNotebooks())).includes('OPENINGS'),
        'the notebook is not open before the reload');
  // A second tab of the same browser waits until the first is gone, then KLY starts there.
  const second = await newTab();
  await second.goto(url, {waitUntil: 'load'});
  await second.waitForFunction(() => document.getElementById('status').textContent.includes('another tab'),
                               {timeout: kWaitMs});
  check(await second.evaluate(() => window.kly.firstScreenMs()) === null, 'a second tab started KLY');
  await page.close();
  await second.waitForFunction(() => window.kly.firstScreenMs() !== null, {timeout: kWaitMs});
  page = second;
  await page.reload({waitUntil: 'load'});
  await page.waitForFunction(() => window.kly && window.kly.firstScreenMs() !== null, {timeout: kWaitMs});
  await waitIdle();
  const names = await page.evaluate(() => window.kly.notebooks().map((n) => n.name));
  check(names.includes('openings'), 'the notebook is not listed after the reload: ' + names);
  await keys(['"openings"', 'Enter', 'Down', 'Down', 'Down', 'Down']);
  const text = await screenText();
  check(row(text, 2).includes('N-KB3'), 'the line is lost after the reload:\n' + text);
  check(row(text, 8).slice(50).startsWith('A quiet start'), 'the note is lost after the reload:\n' + text);
}

const kPgn = `[Event "Web import"]
[Site "?"]
[Date "????.??.??"]
[Round "?"]
[White "?"]
[Black "?"]
[Result "*"]

1. e4 (1. d4 d5 {Queen's pawn}) (1. c4) e5 2. Nf3 *
`;

async function casePgn() {
  await open();
  const file = path.join(work, 'games.pgn');
  fs.writeFileSync(file, kPgn);
  await page.$eval('#import-name', (e) => { e.value = 'games'; });
  const input = await page.$('#import-pgn');
  await input.uploadFile(file);
  await page.waitForFunction(() => document.getElementById('report').textContent !== '',
                             {timeout: kWaitMs});
  const reportText = await page.$eval('#report', (e) => e.textContent);
  check(reportText.includes(': 1 games, '), 'import report: ' + reportText);
  check(await page.$('tr[data-notebook="GAMES"]'), 'the imported notebook is not listed');
  await keys(['"games"', 'Enter', 'Down', 'Down']);
  const text = await screenText();
  for (const move of ['P-K4 ', 'P-Q4 ', 'P-QB4 ']) {
    check(text.split('\n').slice(0, 7).some((l) => l.slice(50).includes(move)),
          'alternate ' + move + ' is not listed:\n' + text);
  }
  // The export gives the moves back as PGN (the engine is free once the notebook is closed).
  await keys(['Esc', 'Esc']);
  const exported = await exportThroughPage('GAMES');
  check(/1\. ?e4/.test(exported) && exported.includes('d4') && exported.includes("Queen's pawn"),
        'export: ' + exported);
}

async function download(buttonSelector, dir) {
  fs.mkdirSync(dir, {recursive: true});
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: dir});
  const before = new Set(fs.readdirSync(dir));
  await page.click(buttonSelector);
  for (let i = 0; i < 200; ++i) {
    const added = fs.readdirSync(dir).filter((f) => !before.has(f) && !f.endsWith('.crdownload'));
    if (added.length) return path.join(dir, added[0]);
    await new Promise((r) => setTimeout(r, 50));
  }
  const said = await page.$eval('#report', (e) => e.textContent).catch(() => '');
  fail('nothing was downloaded by ' + buttonSelector + '; the page says: ' + said);
}

async function exportThroughPage(key) {
  const file = await download(`tr[data-notebook="${key}"] td:nth-child(4) button`, path.join(work, 'pgn'));
  return fs.readFileSync(file, 'utf8');
}

async function caseFiles() {
  await open();
  await keys(kLine);
  await keys(['F8', '"Noted"', 'Esc']);
  // Downloaded while the notebook is still open: what the program synced is all there.
  const zip = await download('tr[data-notebook="OPENINGS"] td:nth-child(3) button', path.join(work, 'zip'));
  const unpacked = path.join(work, 'unpacked');
  execFileSync('python3', ['-m', 'zipfile', '-e', zip, unpacked]);
  const files = fs.readdirSync(unpacked).sort();
  check(JSON.stringify(files) === JSON.stringify(['openings.DBF', 'openings.NDX', 'openings.NTX', 'openings.TXT']),
        'zip holds ' + files);
  for (const [tool, f] of [[dbfdump, 'openings.DBF'], [dbfdump, 'openings.TXT'],
                           [ndxdump, 'openings.NDX'], [ndxdump, 'openings.NTX']]) {
    const r = spawnSync(tool, [path.join(unpacked, f)], {encoding: 'utf8'});
    check(r.status === 0, path.basename(tool) + ' ' + f + ' fails: ' + r.stdout.slice(-400) + r.stderr);
  }
  const reopen = ['"openings"', 'Enter', 'Down', 'Down', 'Down', 'Down'];
  const desk = klyPlay(unpacked, reopen, 'reopened');
  check(row(desk.txt, 2).includes('N-KB3') && row(desk.txt, 8).slice(50).startsWith('Noted'),
        'kly-play does not show the downloaded line and note:\n' + desk.txt);
  // One file on its own.
  const one = await download('tr[data-notebook="OPENINGS"] td:nth-child(3) button:nth-child(2)',
                             path.join(work, 'one'));
  check(fs.readFileSync(one).equals(fs.readFileSync(path.join(unpacked, 'openings.DBF'))),
        'the DBF downloaded alone differs from the one in the zip');

  // A notebook made by kly-play, uploaded into the page, opens there with its line.
  const deskDir = path.join(work, 'desk');
  klyPlay(deskDir, ['"desk"', 'Enter', '"C"', 'Down', 'Down', '"d4"', 'Enter', 'Enter'], 'desk');
  await keys(['Esc']);
  const input = await page.$('#upload');
  const partial = ['desk.DBF', 'desk.NDX', 'desk.TXT'].map((f) => path.join(deskDir, f));
  await input.uploadFile(...partial);
  await page.waitForFunction(() => document.getElementById('report').textContent.includes('NTX'),
                             {timeout: kWaitMs});
  check(!(await page.$('tr[data-notebook="DESK"]')), 'an incomplete upload was stored');
  await input.uploadFile(...fs.readdirSync(deskDir).map((f) => path.join(deskDir, f)));
  await page.waitForFunction(() => document.getElementById('report').textContent.startsWith('Uploaded'),
                             {timeout: kWaitMs});
  await keys(['"desk"', 'Enter', 'Down', 'Down']);
  const text = await screenText();
  check(text.split('\n').slice(0, 7).some((l) => l.slice(50).includes('P-Q4')), 'uploaded line not shown:\n' + text);
}

// The middle of a board square (orientation 0) on the page, in CSS pixels.
async function squareOnPage(square) {
  const j = square.charCodeAt(0) - 97, k = 56 - square.charCodeAt(1);
  const x = 8 + 48 * j + 24, y = 14 + 36 * k + 18;
  return page.evaluate((sx, sy) => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return {x: r.left + (sx + 0.5) * r.width / 640, y: r.top + (sy + 0.5) * r.height / 350};
  }, x, y);
}

async function caseMouse() {
  await open();
  await keys(['"mouse"', 'Enter', '"C"', 'Down', 'Down']);
  // Two clicks enter White's knight move, a drag Black's pawn move, as in the window.
  for (const sq of ['g1', 'f3']) {
    const p = await squareOnPage(sq);
    await page.mouse.click(p.x, p.y);
  }
  await keys(['Enter', 'Down']);
  const from = await squareOnPage('e7');
  const to = await squareOnPage('e5');
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, {steps: 4});
  await page.mouse.up();
  await keys(['Enter']);
  const played = klyPlay(path.join(work, 'mouse'), ['"mouse"', 'Enter', '"C"', 'Down', 'Down',
                         'click:g1', 'click:f3', 'Enter', 'Down', 'drag:e7-e5', 'Enter'], 'mouse');
  const text = await screenText();
  check(row(text, 1).includes('N-KB3') && row(text, 1).includes('P-K4'),
        'the moves made with the mouse are not in the line:\n' + text);
  check(text === played.txt, 'text grid differs from kly-play:\n' + text + '\n---\n' + played.txt);
  await samePicture(played.png, 'after the mouse moves');
}

// ---- The phone: the text field with a soft keyboard's input events, the key bar and taps ----

// A soft keyboard types into the focused field as an input method does: input events, no keys.
async function softType(text) {
  for (const ch of text) await page.keyboard.sendCharacter(ch);
  await waitIdle();
}
// Its Backspace over a typed character: an input event that deletes it.
async function softBackspace() {
  await page.evaluate(() => document.execCommand('delete'));
  await waitIdle();
}
// Its Enter: the key it sends.
async function softEnter() {
  await page.keyboard.press('Enter');
  await waitIdle();
}
// A key of the bar, tapped.
async function bar(name) {
  const b = await page.$(`#touch-bar button[data-key="${name}"], #touch-bar button[data-alt="${name}"]`);
  check(b, 'no key ' + name + ' on the bar');
  await b.tap();
  await waitIdle();
}

// Whether the text field has the focus (and a phone its keyboard), as the program reads text.
async function expectTyping(on, where) {
  const state = await page.evaluate(() => ({
    reads: window.kly.readsText(),
    focused: document.activeElement && document.activeElement.id,
  }));
  check(state.reads === on && (state.focused === 'type-here') === on,
        where + ': the program ' + (on ? 'reads' : 'does not read') + ' text, but the page has ' +
        JSON.stringify(state));
}

async function casePhoneKeys() {
  await open();
  check(await page.evaluate(() => window.kly.upright()), 'the page does not take the upright layout');
  const low = await page.$$eval('#touch-bar button', (bs) => bs.filter((b) => b.getBoundingClientRect().height < 44)
                                                          .map((b) => b.textContent));
  check(low.length === 0, 'keys of the bar lower than 44 px: ' + low);
  await expectTyping(true, 'file-name prompt');
  const shown = await page.$eval('#messages', (e) => e.textContent);
  check(shown.includes('Enter Filename'), 'the message rows are not shown as text: ' + shown);
  // The name, with a slip taken back by the keyboard's Backspace.
  await softType('openx');
  await softBackspace();
  await softType('ings');
  check(row(await screenText(), 23).includes('openings'), 'the name is not in the field:\n' +
        (await screenText()));
  await softEnter();
  await expectTyping(true, 'create question');
  await softType('C');
  await expectTyping(false, 'move list');
  await bar('ArrowDown');
  await bar('ArrowDown');
  await expectTyping(true, 'move entry');
  await softType('e4');
  await softEnter();
  await bar('Enter');
  await bar('ArrowDown');
  await softType('e5');
  await bar('Enter');
  await bar('Enter');
  await bar('F8');
  await expectTyping(true, 'note editor');
  await softType('Caf\u00e9 au lait');
  const keysTyped = ['"openings"', 'Enter', '"C"', 'Down', 'Down', '"e4"', 'Enter', 'Enter', 'Down',
                     '"e5"', 'Enter', 'Enter', 'F8', '"Caf\u00e9 au lait"'];
  const played = klyPlay(path.join(work, 'phone'), keysTyped, 'phone');
  const text = await screenText();
  check(text === played.txt, 'text grid differs from kly-play:\n' + text + '\n---\n' + played.txt);
  check(row(text, 8).slice(50).startsWith('Caf\u00e9 au lait'), 'the note is not shown:\n' + text);
  await samePicture(played.png, 'after the line and the note');
  await bar('Escape');
  await expectTyping(false, 'move list after the note');
  check(row(await screenText(), 1).includes('P-K4'), 'the line is not in descriptive:\n' + (await screenText()));
  await bar('F9');
  const algebraic = await screenText();
  check(row(algebraic, 1).includes('e4') && !row(algebraic, 1).includes('P-K4'),
        'F9 on the bar did not switch to algebraic:\n' + algebraic);
  await bar('F9');
  check(row(await screenText(), 1).includes('P-K4'), 'F9 again did not switch back:\n' + (await screenText()));
}

// The middle of a board square (orientation 0) on the board's view, in CSS pixels of the page
// scrolled to show it.
async function squareOnView(square) {
  const j = square.charCodeAt(0) - 97, k = 56 - square.charCodeAt(1);
  const x = 8 + 48 * j + 24, y = 14 + 36 * k + 18;
  return page.evaluate((sx, sy) => {
    const view = document.getElementById('board-view');
    const r = view.getBoundingClientRect();
    return {x: r.left + (sx + 0.5) * r.width / 400, y: r.top + (sy + 0.5) * r.height / 308};
  }, x, y);
}

async function casePhoneBoard() {
  await open();
  await page.evaluate(() => window.scrollTo(0, 0));
  await softType('touch');
  await softEnter();
  await softType('C');
  await bar('ArrowDown');
  await bar('ArrowDown');
  // Two taps enter White's knight move, a touch drag Black's pawn move.
  for (const sq of ['g1', 'f3']) {
    const p = await squareOnView(sq);
    await page.touchscreen.tap(p.x, p.y);
    await waitIdle();
  }
  await bar('Enter');
  await bar('ArrowDown');
  const from = await squareOnView('e7');
  const to = await squareOnView('e5');
  await page.touchscreen.touchStart(from.x, from.y);
  for (let i = 1; i <= 4; ++i) {
    await page.touchscreen.touchMove(from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4);
  }
  await page.touchscreen.touchEnd();
  await waitIdle();
  await bar('Enter');
  const tokens = ['"touch"', 'Enter', '"C"', 'Down', 'Down', 'click:g1', 'click:f3', 'Enter', 'Down',
                  'drag:e7-e5', 'Enter'];
  const played = klyPlay(path.join(work, 'touch'), tokens, 'touch');
  const text = await screenText();
  check(row(text, 1).includes('N-KB3') && row(text, 1).includes('P-K4'),
        'the moves made by touch are not in the line:\n' + text);
  check(text === played.txt, 'text grid differs from kly-play:\n' + text + '\n---\n' + played.txt);
  await samePicture(played.png, 'after the touch moves');
  // A tap on the list's first entry (row 1, column 56) steps back to it, as a click does: the
  // board shows the position after White's move.
  const before = await page.evaluate(() => window.kly.framePixels().join());
  const entry = await page.evaluate(() => {
    const view = document.getElementById('panes-view');
    view.scrollIntoView();
    const r = view.getBoundingClientRect();
    return {x: r.left + (56 - 50 + 0.5) * 8 * r.width / 240, y: r.top + (1 + 0.5) * 14 * r.height / 308};
  });
  await page.touchscreen.tap(entry.x, entry.y);
  await waitIdle();
  const picked = klyPlay(path.join(work, 'touch2'), [...tokens, 'click:56,1'], 'touch2');
  const after = await screenText();
  check(after === picked.txt, 'a tap on the list differs from a click:\n' + after + '\n---\n' + picked.txt);
  check(await page.evaluate(() => window.kly.framePixels().join()) !== before, 'the tap on the list did nothing');
  await samePicture(picked.png, 'after the tap on the list');
}

// The width of a character of the text panes on the page, measured on the panes' canvas as the
// page shows it: the banner's ink (row 17, from column 51) in the canvas's pixels, taken to CSS
// pixels by the canvas's shown width, against the same ink on the program's own screen.
async function casePhoneGlyph() {
  await open();
  const measured = await page.evaluate(() => {
    const view = document.getElementById('panes-view');
    const g = view.getContext('2d');
    const perRow = view.height / 22;
    const d = g.getImageData(0, Math.floor(17 * perRow), view.width, Math.floor(perRow)).data;
    let first = -1, last = -1;
    for (let x = 0; x < view.width; ++x) {
      for (let y = 0; y < Math.floor(perRow); ++y) {
        const i = (y * view.width + x) * 4;
        if (d[i] + d[i + 1] + d[i + 2] > 300) {
          if (first < 0) first = x;
          last = x;
          break;
        }
      }
    }
    return {first, last, cssPerPixel: view.getBoundingClientRect().width / view.width,
            pageWidth: document.documentElement.clientWidth};
  });
  // The same row's ink on the program's own screen, in screen pixels.
  const ink = await page.evaluate(() => {
    const f = window.kly.framePixels();
    let first = -1, last = -1;
    for (let x = 400; x < 640; ++x) {
      for (let y = 17 * 14; y < 18 * 14; ++y) {
        const i = (y * 640 + x) * 4;
        if (f[i] + f[i + 1] + f[i + 2] > 300) {
          if (first < 0) first = x;
          last = x;
          break;
        }
      }
    }
    return {first, last};
  });
  check(measured.first >= 0 && ink.first >= 0, 'no banner ink found: ' + JSON.stringify({measured, ink}));
  const cssPerScreenPixel = (measured.last - measured.first + 1) * measured.cssPerPixel /
                            (ink.last - ink.first + 1);
  const glyph = 8 * cssPerScreenPixel;
  console.log('a character of the text panes is ' + glyph.toFixed(2) + ' CSS px wide on a page ' +
              measured.pageWidth + ' px wide');
  check(measured.pageWidth === 390, 'the page is ' + measured.pageWidth + ' px wide');
  check(glyph >= 9, 'the characters of the text panes are ' + glyph.toFixed(2) + ' CSS px wide');
  // Turned on its side the phone shows the whole screen at 4:3, the field and the keys beside it.
  await page.setViewport({...kPhone, width: 844, height: 390});
  await page.waitForFunction(() => !window.kly.upright(), {timeout: kWaitMs});
  const side = await page.evaluate(() => {
    const box = (id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return {left: r.left, top: r.top, right: r.right, bottom: r.bottom, w: r.width, h: r.height};
    };
    return {screen: box('screen'), controls: box('controls'), bar: box('touch-bar')};
  });
  check(side.screen.top >= 0 && side.screen.left >= 0 && side.screen.bottom <= 390 &&
        side.screen.right <= 844 && Math.abs(side.screen.w / side.screen.h - 4 / 3) < 0.01,
        'the whole screen is not shown on the side: ' + JSON.stringify(side));
  check(side.controls.left >= side.screen.right && side.bar.h >= 44,
        'the key bar covers the screen on the side: ' + JSON.stringify(side));
}

async function casePhoneOffline() {
  await open();
  await page.waitForFunction(() => window.kly.offline(), {timeout: kWaitMs});
  await softType('pocket');
  await softEnter();
  await softType('C');
  await bar('ArrowDown');
  await bar('ArrowDown');
  await softType('d4');
  await softEnter();
  await bar('Enter');
  await bar('Escape');  // back to the file-name prompt: the notebook is closed and stored
  const cacheNames = () => page.evaluate(() => caches.keys());
  const first = await cacheNames();
  check(first.length === 1, 'the page\'s files are not in one cache: ' + first);
  // The site is updated: the next start shows the new page, its worker's cache replaces the old
  // one, and the notebook stays.
  siteUpdate = {from: /<title>KLY<\/title>|const kVersion = '[^']*'/,
                to: (m) => (m.startsWith('<title>') ? '<title>KLY updated</title>' : "const kVersion = 'updated'")};
  await page.reload({waitUntil: 'load'});
  await page.waitForFunction(() => window.kly && window.kly.firstScreenMs() !== null, {timeout: kWaitMs});
  await waitIdle();
  check(await page.title() === 'KLY updated', 'the updated page is not shown at the next start');
  await page.waitForFunction(async () => {
    const names = await caches.keys();
    return names.length === 1 && names[0] === 'kly-updated';
  }, {timeout: kWaitMs}).catch(async () => fail('the new worker\'s cache did not replace ' + first +
                                               ': ' + (await cacheNames())));
  check((await page.evaluate(() => window.kly.notebooks().map((n) => n.name))).includes('pocket'),
        'the notebook is lost with the update');
  await cutNetwork();
  await page.reload({waitUntil: 'load'});
  await page.waitForFunction(() => window.kly && window.kly.firstScreenMs() !== null, {timeout: kWaitMs});
  await waitIdle();
  check(await page.title() === 'KLY updated', 'offline, the page is not the updated one');
  const names = await page.evaluate(() => window.kly.notebooks().map((n) => n.name));
  check(names.includes('pocket'), 'the notebook is not listed offline: ' + names);
  await softType('pocket');
  await softEnter();
  await bar('ArrowDown');
  await bar('ArrowDown');
  const text = await screenText();
  check(text.split('\n').slice(0, 7).some((l) => l.slice(50).includes('P-Q4')),
        'the notebook does not open offline:\n' + text);
}

async function casePhoneFiles() {
  await open();
  await softType('trip');
  await softEnter();
  await softType('C');
  await bar('ArrowDown');
  await bar('ArrowDown');
  await softType('c4');
  await softEnter();
  await bar('Enter');
  await bar('Escape');  // back to the file-name prompt: the notebook is closed
  const zip = await download('tr[data-notebook="TRIP"] td:nth-child(3) button', path.join(work, 'zip'));
  check(path.basename(zip) === 'trip.zip', 'the zip is ' + zip);
  // The same zip uploaded again replaces the notebook (the page asks first).
  page.on('dialog', (d) => d.accept());
  const input = await page.$('#upload');
  await input.uploadFile(zip);
  await page.waitForFunction(() => document.getElementById('report').textContent !== '',
                             {timeout: kWaitMs});
  const said = await page.$eval('#report', (e) => e.textContent);
  check(said.startsWith('Uploaded trip'), 'the downloaded zip is refused: ' + said);
  await softType('trip');
  await softEnter();
  await bar('ArrowDown');
  await bar('ArrowDown');
  const text = await screenText();
  check(text.split('\n').slice(0, 7).some((l) => l.slice(50).includes('P-QB4')),
        'the uploaded zip does not open:\n' + text);
  await bar('Escape');
  // A game file with a move the rules refuse: the report names the user's file.
  const bad = path.join(work, 'my games.pgn');
  fs.writeFileSync(bad, '[Event "x"]\n[Result "*"]\n\n1. e4 e5 2. Ke4 *\n');
  await page.$eval('#report', (e) => { e.textContent = ''; });
  await (await page.$('#import-pgn')).uploadFile(bad);
  await page.waitForFunction(() => document.getElementById('report').textContent !== '',
                             {timeout: kWaitMs});
  const report = await page.$eval('#report', (e) => e.textContent);
  // The page's own first words name it anyway; the importer's lines ("NAME:LINE: ...") must too.
  check(report.includes('my games.pgn:') && !report.includes('/tmp/'),
        'the import report does not name the file as chosen: ' + report);
}

const cases = {start: caseStart, reload: caseReload, pgn: casePgn, files: caseFiles, mouse: caseMouse,
               phone_keys: casePhoneKeys, phone_board: casePhoneBoard, phone_glyph: casePhoneGlyph,
               phone_offline: casePhoneOffline, phone_files: casePhoneFiles};
try {
  check(cases[testCase], 'no case ' + testCase + ' (' + Object.keys(cases).join(', ') + ')');
  await cases[testCase]();
  check(outside.length === 0, 'the page fetched from outside: ' + outside.join(' '));
  console.log('PASS: ' + testCase);
} catch (e) {
  if (!process.exitCode) console.log('FAIL: ' + testCase + ': ' + (e.stack || e));
  process.exitCode = 1;
} finally {
  await browser.close();
  if (server.listening) server.close();
  fs.rmSync(work, {recursive: true, force: true});
}
