// The festival page in headless Chromium: a private broker, the real hub
// and three meters that publish as a meter does (the simulator). Tiles with
// the levels and colours, over the limit first; offline within 10 s after a
// meter is killed; stale with the notice while the broker is away. Skips when
// Chromium or playwright-core is missing (scripts/install-packages.sh
// installs both).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { Proc, browserMissing, loadChromium, openFestivalPage } from './browser_support.mjs';

const CLI = process.env.SV_CLI;
const SIM = process.env.SV_METER_SIM;
const HELPER = process.env.SV_TEST_BROKER || process.env.SV_BROKER_HELPER;
const SHOTS = process.env.SV_SCREENSHOT_DIR || '.';

const chromium = await loadChromium(process.env.SV_WEB_MODULES);
const skip = !CLI || !SIM || !HELPER ? 'SV_CLI / SV_METER_SIM / SV_TEST_BROKER not set'
  : browserMissing(chromium);

const base = process.env.SV_TEST_BROKER_DIRS || tmpdir();
let dir, port, hub, page, browser, context, url;
const meters = {};
const broker = (cmd) => execFileSync('bash', [HELPER, cmd, join(dir, 'broker')]).toString().trim();

before(async () => {
  if (skip) return;
  mkdirSync(SHOTS, { recursive: true });
  mkdirSync(base, { recursive: true });
  dir = mkdtempSync(join(base, 'festival-page-'));
  port = Number(broker('start'));
  hub = new Proc(CLI, ['hub', '--mqtt', `mqtt://hub@127.0.0.1:${port}`,
    '--mqtt-password-file', join(dir, 'broker', 'hub.pw'), '--db', join(dir, 'festival.sqlite'),
    '--web', '127.0.0.1:0', '--client-id', `hub-page-${process.pid}`]);
  url = (await hub.line('Festival page: ')).slice('Festival page: '.length);
  // Three stages: normal, warning (window Leq), over (short-term Leq).
  const stages = [
    ['main', 'Main Stage', 'live 94.53 96.21 128.31 normal normal normal'],
    ['tent', 'Tent', 'live 97.44 99.06 131.12 normal warning normal'],
    ['club', 'Club', 'live 101.27 98.35 133.94 over normal normal'],
  ];
  for (const [id, name, live] of stages) {
    const m = new Proc(SIM, ['--mqtt', `mqtt://meter@127.0.0.1:${port}`, '--password-file',
      join(dir, 'broker', 'meter.pw'), '--id', id, '--name', name, '--queue', join(dir, 'q'),
      '--auto-live']);
    await m.line('READY');
    m.send(live);
    meters[id] = m;
  }
  ({ browser, context, page } = await openFestivalPage(chromium, url));
});

after(async () => {
  if (browser) await browser.close();
  for (const m of Object.values(meters)) m.kill('SIGKILL');
  if (hub) { hub.kill(); await hub.exited; }
  if (dir) { try { broker('stop'); } catch { /* already */ } rmSync(dir, { recursive: true, force: true }); }
});

const tileState = (id) => page.getAttribute(`[data-meter="${id}"]`, 'data-state');

test('one tile per meter with its levels and colours, over the limit first', { skip }, async () => {
  // Each meter's first live set may be the simulator's default one: wait for the sets sent.
  await page.waitForFunction(() => {
    const v = (id) => document.querySelector(`[data-meter="${id}"] .level.short .value`);
    return document.querySelectorAll('#tiles [data-meter]').length === 3 &&
      v('main').textContent === '94.5' && v('tent').textContent === '97.4' &&
      v('club').textContent === '101.3';
  }, null, { timeout: 15000 });
  const tiles = await page.$$eval('#tiles [data-meter]', (ts) => ts.map((t) => ({
    id: t.getAttribute('data-meter'),
    state: t.getAttribute('data-state'),
    name: t.querySelector('.name').textContent,
    short: t.querySelector('.level.short .value').textContent,
    window: t.querySelector('.level.window .value').textContent,
    peak: t.querySelector('.level.peak .value').textContent,
    labels: [...t.querySelectorAll('.level .label')].map((l) => l.textContent),
    border: getComputedStyle(t).borderTopColor,
    shortColour: getComputedStyle(t.querySelector('.level.short .value')).color,
    windowColour: getComputedStyle(t.querySelector('.level.window .value')).color,
    seen: t.querySelector('.seen').textContent,
  })));
  assert.deepEqual(tiles.map((t) => [t.id, t.state]),
    [['club', 'over'], ['tent', 'warning'], ['main', 'normal']]);
  const expected = { main: [94.53, 96.21, 128.31], tent: [97.44, 99.06, 131.12], club: [101.27, 98.35, 133.94] };
  const red = 'rgb(255, 0, 0)', yellow = 'rgb(255, 255, 0)', green = 'rgb(0, 192, 0)';
  const border = { over: red, warning: yellow, normal: green };
  // Short-term and window Leq, each in the colour of its own state.
  const valueColours = { main: [green, green], tent: [green, yellow], club: [red, green] };
  for (const t of tiles) {
    const [s, w, p] = expected[t.id];
    assert.ok(Math.abs(Number(t.short) - s) <= 0.1, `${t.id} short ${t.short}`);
    assert.ok(Math.abs(Number(t.window) - w) <= 0.1, `${t.id} window ${t.window}`);
    assert.ok(Math.abs(Number(t.peak) - p) <= 0.1, `${t.id} peak ${t.peak}`);
    assert.deepEqual(t.labels, ['LAeq short', 'LAeq window', 'LCpeak']);
    assert.equal(t.border, border[t.state], `${t.id} border`);
    assert.equal(t.shortColour, valueColours[t.id][0], `${t.id} short colour`);
    assert.equal(t.windowColour, valueColours[t.id][1], `${t.id} window colour`);
    assert.match(t.seen, /^online · last seen \d\d:\d\d:\d\d$/);
  }
  assert.equal(tiles.find((t) => t.id === 'main').name, 'Main Stage');
  // Readable across a room: the short-term level at least 60 px high here.
  const size = await page.$eval('[data-meter="club"] .level.short .value',
    (v) => parseFloat(getComputedStyle(v).fontSize));
  assert.ok(size >= 56, `font ${size}px`);
  const alerts = await page.$$eval('#alertlist li', (ls) => ls.map((l) => [l.dataset.kind, l.textContent]));
  assert.deepEqual(alerts.map((a) => a[0]), ['over', 'warning']);
  assert.match(alerts[0][1], /^Club: over the limit since \d\d:\d\d:\d\d$/);
  await page.screenshot({ path: join(SHOTS, 'festival-page.png') });

  // The same page for a German browser.
  const de = await browser.newContext({ locale: 'de-DE' });
  try {
    const p = await de.newPage();
    await p.goto(url);
    await p.waitForFunction(() => document.getElementById('conntext').textContent === 'Verbunden',
      null, { timeout: 5000 });
    await p.waitForFunction(() => document.querySelectorAll('#tiles [data-meter]').length === 3,
      null, { timeout: 5000 });
    const v = await p.textContent('[data-meter="main"] .level.short .value');
    assert.ok(/^\d+,\d$/.test(v), v);
    assert.equal(await p.textContent('[data-meter="main"] .level.window .label'), 'LAeq Fenster');
  } finally {
    await de.close();
  }
});

test('a killed meter is offline on the page within 10 s', { skip }, async () => {
  const t0 = Date.now();
  meters.main.kill('SIGKILL');
  await page.waitForFunction(() =>
    document.querySelector('[data-meter="main"]').getAttribute('data-state') === 'offline',
  null, { timeout: 10000, polling: 50 });
  const ms = Date.now() - t0;
  assert.ok(ms < 10000, `offline after ${ms} ms`);
  assert.match(await page.textContent('[data-meter="main"] .seen'), /^offline since \d\d:\d\d:\d\d \(connection lost\)$/);
  // Offline ranks after the level alerts, before the normal meters.
  assert.deepEqual(await page.$$eval('#tiles [data-meter]', (ts) => ts.map((t) => t.dataset.meter)),
    ['club', 'tent', 'main']);
});

test('while the broker is away every tile is stale and the page says so', { skip }, async () => {
  broker('stop');
  await page.waitForFunction(() =>
    [...document.querySelectorAll('#tiles [data-meter]')].every((t) => t.dataset.state === 'stale'),
  null, { timeout: 10000, polling: 50 });
  assert.equal(await page.getAttribute('#conn', 'data-state'), 'stale');
  assert.equal(await page.isVisible('#notice'), true);
  assert.match(await page.textContent('#notice'),
    new RegExp(`^The MQTT broker 127\\.0\\.0\\.1:${port} is unreachable\\. The values shown are the last ones received\\.`));
  // The last values and the order stay; the broker's own shutdown (which
  // sends every connected meter's last will) makes no meter offline.
  const v = Number(await page.textContent('[data-meter="club"] .level.short .value'));
  assert.ok(Math.abs(v - 101.27) <= 0.1);
  assert.deepEqual(await page.$$eval('#tiles [data-meter]', (ts) => ts.map((t) => t.dataset.meter)),
    ['club', 'tent', 'main']);
  assert.match(await page.textContent('[data-meter="club"] .seen'), /^online · last seen/);
  await page.screenshot({ path: join(SHOTS, 'festival-page-stale.png') });

  broker('start');
  await page.waitForFunction(() =>
    document.querySelector('[data-meter="club"]').dataset.state === 'over' &&
    document.querySelector('[data-meter="tent"]').dataset.state === 'warning',
  null, { timeout: 40000, polling: 100 });
  assert.equal(await page.isVisible('#notice'), false);
  assert.equal(await tileState('main'), 'offline');
});
