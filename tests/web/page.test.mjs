// The web display page in headless Chromium against the real server with a
// display feed driven by the test. Skips when Chromium or playwright-core is
// missing (scripts/install-packages.sh installs both).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import { createInterface } from 'node:readline';

const FIXTURE = process.env.SV_WEB_FIXTURE;
const DOCS = process.env.SV_HTML_DOCS;
const SHOTS = process.env.SV_SCREENSHOT_DIR || '.';
const CHROMIUM = process.env.CHROMIUM || '/usr/lib/chromium/chromium';

let chromium = null;
try {
  ({ chromium } = await import('playwright-core'));
} catch {
  chromium = null;
}
const skip = !FIXTURE || !DOCS ? 'SV_WEB_FIXTURE / SV_HTML_DOCS not set'
  : !chromium ? 'playwright-core is not installed (npm install in tests/web)'
  : !existsSync(CHROMIUM) ? `no Chromium at ${CHROMIUM}` : false;

// The fixture: one server process, commands on stdin, answers on stdout.
class Fixture {
  constructor() {
    this.proc = spawn(FIXTURE, [DOCS], { stdio: ['pipe', 'pipe', 'inherit'] });
    this.waiters = [];
    this.commands = [];
    this.lines = createInterface({ input: this.proc.stdout });
    this.port = new Promise((resolve, reject) => {
      const t = setTimeout(() => reject(new Error('fixture did not start')), 15000);
      this.lines.on('line', (line) => {
        if (line.startsWith('PORT ')) { clearTimeout(t); resolve(Number(line.slice(5))); }
        else if (line === 'OK') { const w = this.waiters.shift(); if (w) w(); }
        else if (line.startsWith('CMD ')) this.commands.push(line.slice(4));
      });
    });
  }
  send(cmd) {
    return new Promise((resolve) => { this.waiters.push(resolve); this.proc.stdin.write(cmd + '\n'); });
  }
  async waitCommand(expected, ms = 3000) {
    const end = Date.now() + ms;
    while (Date.now() < end) {
      if (this.commands.includes(expected)) return true;
      await new Promise((r) => setTimeout(r, 20));
    }
    return false;
  }
  stop() { this.proc.stdin.end('quit\n'); setTimeout(() => this.proc.kill(), 3000).unref(); }
}

let fx, browser, base;
const ARGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

before(async () => {
  if (skip) return;
  mkdirSync(SHOTS, { recursive: true });
  fx = new Fixture();
  base = `http://127.0.0.1:${await fx.port}`;
  browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ARGS });
  await fx.send('header Open Air Br\u00fchl');
  await fx.send('label 0 LAeq30min (Moving)');
  await fx.send('label 1 LAeq10s');
  await fx.send('label 2 LAeq expected');
  await fx.send('label 3 LCpeak');
  await fx.send('label 7 LAeq10s');
  await fx.send('wert 0 1 94.5dB(A)');
  await fx.send('wert 1 2 97.8dB(A)');
  await fx.send('wert 2 1 95.0dB(A)');
  await fx.send('wert 3 3 136.2dB(C)');
  await fx.send('wert 7 2 97.8dB(A)');
});

after(async () => {
  if (browser) await browser.close();
  if (fx) fx.stop();
});

// Runs `body` with a fresh browser context that is closed whatever happens,
// so that no page of a failed test keeps polling.
async function withContext(body) {
  const context = await browser.newContext();
  try { return await body(context); } finally { await context.close(); }
}

async function openPage(context, width, height) {
  const page = await context.newPage();
  await page.setViewportSize({ width, height });
  await page.goto(base + '/');
  await page.waitForSelector('#conn[data-state="live"]', { timeout: 5000 });
  return page;
}

test('a value change appears within one second, readable on a phone', { skip }, async () => {
  await withContext(async (context) => {
    const page = await openPage(context, 390, 844);
    await page.waitForFunction(() => document.getElementById('v0').textContent === '94.5dB(A)',
      null, { timeout: 2000 });
    assert.equal(await page.textContent('#l0'), 'LAeq30min (Moving)');
    assert.equal(await page.textContent('#event'), 'Open Air Br\u00fchl');
    assert.equal(await page.getAttribute('#tile3', 'data-status'), '3');

    for (const [text, status] of [['99.1dB(A)', 3], ['93.2dB(A)', 1], ['96.0dB(A)', 2]]) {
      await fx.send(`wert 0 ${status} ${text}`);
      const t0 = Date.now();
      await page.waitForFunction((t) => document.getElementById('v0').textContent === t, text,
        { timeout: 1000, polling: 20 });
      const ms = Date.now() - t0;
      assert.ok(ms < 1000, `value visible after ${ms} ms`);
      assert.equal(await page.getAttribute('#tile0', 'data-status'), String(status));
    }

    // Large and entirely inside its box on a 390 px wide screen.
    const fit = await page.evaluate(() => {
      const v = document.getElementById('v0');
      const tile = document.getElementById('tile0');
      return { size: parseFloat(getComputedStyle(v).fontSize), w: v.scrollWidth, tw: tile.clientWidth,
               bg: getComputedStyle(tile).backgroundColor };
  });
  assert.ok(fit.size >= 40, `value font ${fit.size}px`);
  assert.ok(fit.w <= fit.tw, `value ${fit.w}px wide in a ${fit.tw}px box`);
  assert.equal(fit.bg, 'rgb(255, 255, 0)');
  await page.screenshot({ path: `${SHOTS}/phone-390x844.png` });
  });
});

test('full HD screen layout', { skip }, async () => {
  await withContext(async (context) => {
    const page = await openPage(context, 1920, 1080);
    await page.waitForFunction(() => document.getElementById('v3').textContent === '136.2dB(C)',
      null, { timeout: 2000 });
    const boxes = await page.evaluate(() => ['tile0', 'tile1', 'tile2', 'tile3'].map((id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return { top: r.top, bottom: r.bottom, left: r.left, right: r.right };
    }));
    assert.ok(boxes.every((b) => b.bottom <= 1080), 'every value box is on the screen');
    assert.ok(boxes[2].top === boxes[3].top && boxes[2].right <= boxes[3].left, 'lower pair side by side');
    await page.screenshot({ path: `${SHOTS}/desktop-1920x1080.png` });
  });
});

test('pink noise and peak reset during the loudest-point search', { skip }, async () => {
  await withContext(async (context) => {
    const page = await openPage(context, 390, 844);
    assert.equal(await page.isVisible('#lps'), false);
    await fx.send('findpeak 1');
    await fx.send('messung 1');
    await page.waitForSelector('#lps', { state: 'visible', timeout: 2000 });
    await page.click('#pink');
    assert.ok(await fx.waitCommand('18 1'), 'pink noise start reached the main thread');
    await page.click('#peakreset');
    assert.ok(await fx.waitCommand('280 0'), 'peak reset reached the main thread');
    await fx.send('messung 4');
    await page.waitForFunction(() => document.getElementById('pink').classList.contains('on'),
      null, { timeout: 2000 });
    await page.click('#pink');
    assert.ok(await fx.waitCommand('18 0'), 'pink noise stop reached the main thread');

    await fx.send('cal 4 12.3 94 40 1 Level too low; check the calibrator');
    await fx.send('messung 5');
    await page.waitForSelector('#cal', { state: 'visible', timeout: 2000 });
    await page.waitForFunction(() => document.getElementById('calfill').style.width === '40%',
      null, { timeout: 2000 });
    assert.equal(await page.textContent('#calinfo'), 'Level too low; check the calibrator');
    assert.equal(await page.isVisible('#lps'), false);
    await page.screenshot({ path: `${SHOTS}/phone-calibration.png` });
    await page.click('#kalnext');
    assert.ok(await fx.waitCommand('267 0'), 'calibration step reached the dialog');
    await fx.send('messung 0');
  });
});

test('the run\'s chain head shows under the values once published', { skip }, async () => {
  // A server of its own: the pages of the tests before still count as
  // sessions of the shared one for some seconds.
  const own = new Fixture();
  const url = `http://127.0.0.1:${await own.port}/`;
  const context = await browser.newContext();
  try {
    await own.send('wert 3 1 130.0dB(C)');
    const page = await context.newPage();
    await page.setViewportSize({ width: 390, height: 844 });
    await page.goto(url);
    await page.waitForSelector('#conn[data-state="live"]', { timeout: 5000 });
    assert.equal(await page.isVisible('#chain'), false);
    await own.send('chain Chain 184: bc34c317936408de');
    await page.waitForFunction(
      () => document.getElementById('chain').textContent === 'Chain 184: bc34c317936408de',
      null, { timeout: 4000 });
    assert.equal(await page.isVisible('#chain'), true);
    // On the screen, below the values.
    const box = await page.evaluate(() => {
      const c = document.getElementById('chain').getBoundingClientRect();
      const t = document.getElementById('tile3').getBoundingClientRect();
      return { top: c.top, bottom: c.bottom, above: t.bottom };
    });
    assert.ok(box.bottom <= 844 && box.top >= box.above, JSON.stringify(box));
    await page.screenshot({ path: `${SHOTS}/phone-chain.png` });
    await own.send('chain ');
    await page.waitForSelector('#chain', { state: 'hidden', timeout: 4000 });
  } finally {
    await context.close();
    own.stop();
  }
});

test('a fourth browser is refused while three are served', { skip }, async () => {
  // A server of its own, so that no session of the other tests counts.
  const own = new Fixture();
  const url = `http://127.0.0.1:${await own.port}/`;
  const contexts = [];
  try {
    await own.send('wert 1 1 95.0dB(A)');
    const pages = [];
    for (let i = 0; i < 3; i++) {
      contexts.push(await browser.newContext());
      const p = await contexts[i].newPage();
      await p.goto(url);
      await p.waitForSelector('#conn[data-state="live"]', { timeout: 5000 });
      pages.push(p);
    }
    contexts.push(await browser.newContext());
    const p4 = await contexts[3].newPage();
    const reply = await p4.goto(url);
    assert.equal(reply.status(), 403);
    assert.match(await p4.textContent('body'), /supports only 3 clients at a time/);
    await own.send('wert 1 3 101.4dB(A)');
    // All three keep being served (the one-second bound is checked above
    // for one page; three pages share two busy cores here).
    await Promise.all(pages.map((p) => p.waitForFunction(
      () => document.getElementById('v1').textContent === '101.4dB(A)', null,
      { timeout: 2000, polling: 20 })));
    assert.equal(await p4.evaluate(() => document.getElementById('v1')), null);
  } finally {
    for (const c of contexts) await c.close();
    own.stop();
  }
});

// A whole calibration from the page: a session calibrates on a tone of its
// own behind the server; the page's buttons take the wizard through its
// pages, the live level and the 20-s measurement to the stored value.
const CAL_FIXTURE = process.env.SV_WEB_CAL_FIXTURE;
test('the page drives a whole calibration', { skip: skip || (!CAL_FIXTURE && 'SV_WEB_CAL_FIXTURE not set'), timeout: 120000 }, async () => {
  const proc = spawn(CAL_FIXTURE, [DOCS], { stdio: ['pipe', 'pipe', 'inherit'] });
  const states = [];
  let result = null;
  let liveReady = false;
  const port = new Promise((resolve, reject) => {
    const t = setTimeout(() => reject(new Error('fixture did not start')), 15000);
    createInterface({ input: proc.stdout }).on('line', (line) => {
      if (line.startsWith('PORT ')) { clearTimeout(t); resolve(Number(line.slice(5))); }
      else if (line.startsWith('STATE ')) states.push(Number(line.slice(6)));
      else if (line.startsWith('RESULT ')) result = line.slice(7);
      else if (line === 'LIVEREADY') liveReady = true;
    });
  });
  const until = async (cond, ms, what) => {
    const end = Date.now() + ms;
    while (Date.now() < end) {
      if (cond()) return;
      await new Promise((r) => setTimeout(r, 50));
    }
    assert.fail(`timed out waiting for ${what}`);
  };
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    await page.goto(`http://127.0.0.1:${await port}/`);
    await page.waitForSelector('#cal', { state: 'visible', timeout: 5000 });
    const step = () => page.textContent('#calstep');
    assert.match(await step(), / 0$/);  // waiting for a calibrator measurement
    // Description -> nominal level -> preparation -> live level.
    for (let i = 0; i < 3; i++) await page.click('#kalnext');
    await until(() => states.includes(1), 5000, 'the live level');
    await page.waitForFunction(() => / 1$/.test(document.getElementById('calstep').textContent),
      null, { timeout: 3000 });
    // After five readings Next starts the measurement.
    await until(() => liveReady, 5000, 'five live readings');
    await page.click('#kalnext');
    await until(() => states.includes(2), 5000, 'the measurement');
    await page.waitForSelector('#calbar', { state: 'visible', timeout: 3000 });
    await until(() => states.includes(5) || states.includes(3), 40000, 'the result');
    // 94 dB at this tone clips below the preset's peak limit: a warning the
    // result may still be used after, then the result, then Apply.
    await page.waitForFunction(() => / 5$/.test(document.getElementById('calstep').textContent),
      null, { timeout: 3000 });
    assert.ok((await page.textContent('#calinfo')).length > 0, 'the warning text is shown');
    await page.click('#kalnext');
    await until(() => states.includes(3), 5000, 'the result page');
    await page.click('#kalnext');
    await until(() => result !== null, 5000, 'the stored result');
    // 94 dB minus the tone's level (amplitude 0.05, A-weighted at 1 kHz).
    const expected = 94 - (20 * Math.log10(0.05 / Math.SQRT2) + 0.13);
    assert.ok(Math.abs(Number(result) - expected) < 0.05, `calibration ${result}, want ${expected}`);
    await page.waitForSelector('#cal', { state: 'hidden', timeout: 3000 });
  } finally {
    await context.close();
    proc.stdin.end('quit\n');
    setTimeout(() => proc.kill(), 3000).unref();
  }
});

// The watched regulations: a session records a run with two rules watched
// behind the server; the page lists a row per criterion with the window's
// value in its status colour and the allowance left, as the window does, and
// follows a level over the limits.
const RULES_FIXTURE = process.env.SV_WEB_RULES_FIXTURE;
test('the watched regulations show their rows', { skip: skip || (!RULES_FIXTURE && 'SV_WEB_RULES_FIXTURE not set'), timeout: 60000 }, async () => {
  const proc = spawn(RULES_FIXTURE, [DOCS], { stdio: ['pipe', 'pipe', 'inherit'] });
  const port = new Promise((resolve, reject) => {
    const t = setTimeout(() => reject(new Error('fixture did not start')), 15000);
    createInterface({ input: proc.stdout }).on('line', (line) => {
      if (line.startsWith('PORT ')) { clearTimeout(t); resolve(Number(line.slice(5))); }
    });
  });
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    await page.setViewportSize({ width: 1280, height: 900 });
    await page.goto(`http://127.0.0.1:${await port}/`);
    await page.waitForSelector('#rules', { state: 'visible', timeout: 5000 });
    const rows = () => page.evaluate(() => [...document.querySelectorAll('#rulesbody tr')].map((tr) => ({
      status: tr.getAttribute('data-status'),
      cells: [...tr.children].map((td) => td.textContent),
    })));
    // DIN 15905-5: LAeq 30 min and LCpeak; WHO: LAeq 15 min moving. The
    // tone's 97.1 dB(A) once its first whole seconds are in.
    await page.waitForFunction(() => /^97\.1 dB\(A\)$/.test(
      document.querySelector('#rulesbody tr td.value')?.textContent || ''), null, { timeout: 8000 });
    let r = await rows();
    assert.equal(r.length, 3);
    assert.deepEqual(r.map((x) => x.cells[1]), ['LAeq 30 min', 'LCpeak', 'LAeq 15 min moving']);
    assert.equal(r[0].cells[0], 'DIN 15905-5 (Germany)');
    assert.equal(r[2].cells[0], 'WHO safe listening');
    for (const x of r) {
      assert.equal(x.status, '1', `${x.cells[1]} normal`);
      assert.match(x.cells[3], /^allowed \d+\.\d$/, x.cells[3]);
    }
    // Below the limit so far: the rest of the half hour may have the limit and a little more.
    assert.ok(Number(r[0].cells[3].slice(8)) >= 99, `the limit is still allowed: ${JSON.stringify(r)}`);
    const bg = await page.evaluate(() =>
      getComputedStyle(document.querySelector('#rulesbody tr td.value')).backgroundColor);
    assert.equal(bg, 'rgb(0, 255, 0)');
    // 117 dB(A): both Leq windows go over their limits within a few seconds,
    // and what the rest of the half hour may have falls below the limit.
    proc.stdin.write('amp 0.1\n');
    await page.waitForFunction(() => {
      const tr = document.querySelectorAll('#rulesbody tr');
      const left = (i) => tr[i].querySelector('td.allow').textContent.slice(8);
      return tr.length === 3 && tr[0].getAttribute('data-status') === '3' &&
        tr[2].getAttribute('data-status') === '3' && Number(left(0)) < 98.9 &&
        (left(2) === '---' || Number(left(2)) < 99);
    }, null, { timeout: 15000, polling: 100 });
    await page.screenshot({ path: `${SHOTS}/regulations-1280x900.png` });
  } finally {
    await context.close();
    proc.stdin.end('quit\n');
    setTimeout(() => proc.kill(), 3000).unref();
  }
});

test('the festival view\'s connection in the header, in the browser\'s language', { skip }, async () => {
  // A server of its own: the two languages take two of its browser sessions.
  const own = new Fixture();
  const url = `http://127.0.0.1:${await own.port}/`;
  const open = async (context) => {
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForSelector('#conn[data-state="live"]', { timeout: 5000 });
    return page;
  };
  const text = (page, want) => page.waitForFunction(
    (t) => document.getElementById('festival').textContent === t, want, { timeout: 3000, polling: 50 });
  const en = await browser.newContext({ locale: 'en-GB' });
  const de = await browser.newContext({ locale: 'de-DE' });
  try {
    const page = await open(en);
    assert.equal(await page.isVisible('#festival'), false);
    await own.send('festival Festival view: reconnecting since 20:14|Festivalansicht: neue Verbindung seit 20:14');
    await text(page, 'Festival view: reconnecting since 20:14');
    assert.equal(await page.isVisible('#festival'), true);
    await text(await open(de), 'Festivalansicht: neue Verbindung seit 20:14');
    await own.send('festival Festival view: connected|Festivalansicht: verbunden');
    await text(page, 'Festival view: connected');
    await own.send('festival |');
    await page.waitForFunction(() => document.getElementById('festival').hidden, null,
      { timeout: 3000, polling: 50 });
  } finally {
    await en.close();
    await de.close();
    own.stop();
  }
});
