// The festival view end to end with real meters: three `sv2019-cli monitor
// --record --mqtt` on the private PulseAudio server, each measuring a tone
// of its own level in a sink of its own, a private broker and the real hub
// with an SQLite archive (and a second hub on the private PostgreSQL server
// when the test command started one). The hub's page in headless Chromium
// shows the three tiles with the meters' levels and colours; a meter killed
// with SIGKILL is offline within 10 s; a meter with a wrong password is told
// so, naming the broker, and records on; after the broker was away for 20 s
// both archives hold every interval value of every meter's measurement
// file, none twice. Skips without PulseAudio, Chromium or playwright-core.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { Proc, browserMissing, loadChromium, openFestivalPage, sleep, until } from './browser_support.mjs';

const CLI = process.env.SV_CLI;
const HELPER = process.env.SV_TEST_BROKER || process.env.SV_BROKER_HELPER;
const SHOTS = process.env.SV_SCREENSHOT_DIR || '.';
const PG_URL = process.env.SV_TEST_PG_URL || '';

const chromium = await loadChromium(process.env.SV_WEB_MODULES);
const skip = !CLI || !HELPER ? 'SV_CLI / SV_TEST_BROKER not set'
  : !process.env.PULSE_SERVER || !process.env.SV_TEST_PULSE ? 'no private PulseAudio server; run through scripts/run-tests.sh'
  : browserMissing(chromium);

const base = process.env.SV_TEST_BROKER_DIRS || tmpdir();
const tag = `${process.pid}`;
let dir, port, page, browser, context, url;
const hubs = [];
const modules = [];
const players = [];
const meters = {};
const broker = (cmd) => execFileSync('bash', [HELPER, cmd, join(dir, 'broker')]).toString().trim();

// Calibration 105 dB; a 1 kHz tone of peak amplitude A reads
// 105 + 20 log10(A / sqrt 2) + 0.13 dB (the A filter's gain at 1 kHz).
const CAL = 105;
const level = (amp) => CAL + 20 * Math.log10(amp / Math.SQRT2) + 0.13;
// Limits of the default preset: Leq 99 dB(A), warning 95 dB(A).
const STAGES = [
  { id: `main-${tag}`, name: 'Main Stage', amp: 0.2812, state: 'normal' },   // 91.10 dB
  { id: `tent-${tag}`, name: 'Tent', amp: 0.5, state: 'warning' },           // 96.10 dB
  { id: `club-${tag}`, name: 'Club', amp: 0.7924, state: 'over' },           // 100.10 dB
];

function makeSink(name, amp) {
  modules.push(execFileSync('pactl', ['load-module', 'module-null-sink', `sink_name=${name}`,
    'rate=48000', 'channels=2']).toString().trim());
  const wav = join(dir, `${name}.wav`);
  execFileSync('sox', ['-n', '-r', '48000', '-c', '2', '-b', '16', wav, 'synth', '600', 'sine',
    '1000', 'vol', String(amp)]);
  players.push(spawn('paplay', ['--latency-msec=1000', '-d', name, wav], { stdio: 'ignore' }));
}

// A monitor recording from `sink` in a home of its own (each holds the
// program's lock of its own base folder).
function startMonitor(id, name, sink, passwordFile, brokerUrl = `mqtt://meter@127.0.0.1:${port}`) {
  const home = join(dir, id);
  mkdirSync(join(home, 'config'), { recursive: true });
  mkdirSync(join(home, 'documents'), { recursive: true });
  mkdirSync(join(home, 'run'), { recursive: true, mode: 0o700 });
  writeFileSync(join(home, 'config', 'user-dirs.dirs'), `XDG_DOCUMENTS_DIR="${join(home, 'documents')}"\n`);
  const m = new Proc(CLI, ['monitor', '--mode', 'wasapi', '--device', `${sink}.monitor`, '--cal',
    String(CAL), '--interval', '1', '--record', join(home, 'run.svm'), '--read-only', 'false',
    '--mqtt', brokerUrl, ...(passwordFile ? ['--mqtt-password-file', passwordFile] : []),
    '--meter-id', id, '--meter-name', name],
  { XDG_CONFIG_HOME: join(home, 'config'), XDG_DATA_HOME: join(home, 'data'), XDG_RUNTIME_DIR: join(home, 'run') });
  m.file = join(home, 'run.svm');
  meters[id] = m;
  return m;
}

async function stateJson() {
  const r = await fetch(url + 'state.json');
  return r.json();
}

function fileValues(file) {
  const info = execFileSync(CLI, ['info', file]).toString();
  return Number(/^Values:\s+(\d+)$/m.exec(info)[1]);
}

// The indexes of the values the archive `db` holds of the meter's run.
function archivedValues(db, meter, run) {
  return archivedRows(db, meter, run, 'value').map((l) => Number(l.split(',')[3]));
}

// The CSV rows of one kind (value, block, event, chain) the archive `db`
// holds of the meter's run.
function archivedRows(db, meter, run, kind) {
  let csv;
  try {
    csv = execFileSync(CLI, ['hub', '--db', db, '--export', meter, run], { stdio: ['ignore', 'pipe', 'ignore'] }).toString();
  } catch {
    return [];
  }
  return csv.split('\r\n').slice(1).filter((l) => l.startsWith(kind + ','));
}

before(async () => {
  if (skip) return;
  mkdirSync(SHOTS, { recursive: true });
  mkdirSync(base, { recursive: true });
  dir = mkdtempSync(join(base, 'festival-meters-'));
  port = Number(broker('start'));
  const hubArgs = (db, id, web) => ['hub', '--mqtt', `mqtt://hub@127.0.0.1:${port}`,
    '--mqtt-password-file', join(dir, 'broker', 'hub.pw'), '--db', db, '--client-id', id,
    ...(web ? ['--web', '127.0.0.1:0'] : [])];
  const lite = new Proc(CLI, hubArgs(join(dir, 'festival.sqlite'), `hub-meters-${tag}`, true));
  lite.db = join(dir, 'festival.sqlite');
  hubs.push(lite);
  url = (await lite.line('Festival page: ')).slice('Festival page: '.length);
  if (PG_URL) {
    // A database of this test's own on the test command's server.
    let db = PG_URL;
    try {
      execFileSync('psql', [PG_URL, '-q', '-c', `CREATE DATABASE festival_meters_${tag}`], { stdio: 'ignore' });
      db = PG_URL.slice(0, PG_URL.lastIndexOf('/') + 1) + `festival_meters_${tag}`;
    } catch { /* the server's own database, with meter ids of this run */ }
    const pg = new Proc(CLI, hubArgs(db, `hub-meters-pg-${tag}`, false));
    pg.db = db;
    hubs.push(pg);
    await pg.line('Archive: ');
  } else {
    console.log('# no PostgreSQL server (SV_TEST_PG_URL): only the SQLite archive is checked');
  }
  for (const s of STAGES) makeSink(`sv${s.id.replace(/-/g, '')}`, s.amp);
  for (const s of STAGES) startMonitor(s.id, s.name, `sv${s.id.replace(/-/g, '')}`, join(dir, 'broker', 'meter.pw'));
  ({ browser, context, page } = await openFestivalPage(chromium, url));
});

after(async () => {
  if (browser) await browser.close();
  for (const m of Object.values(meters)) m.kill('SIGKILL');
  for (const h of hubs) { h.kill(); await h.exited; }
  for (const p of players) { try { p.kill(); } catch { /* gone */ } }
  for (const m of modules) { try { execFileSync('pactl', ['unload-module', m]); } catch { /* gone */ } }
  if (dir) { try { broker('stop'); } catch { /* already */ } rmSync(dir, { recursive: true, force: true }); }
});

test('three meters, three tiles with their levels and colours', { skip }, async () => {
  for (const s of STAGES) {
    await until(`${s.id} connected (stderr: ${meters[s.id].err})`,
      () => meters[s.id].err.includes('Festival view: connected'), 30000);
  }
  // The short-term Leq settles within its 10-s window.
  await page.waitForFunction((stages) => stages.every((s) => {
    const t = document.querySelector(`[data-meter="${s.id}"]`);
    if (!t || t.dataset.state !== s.state) return false;
    const v = Number(t.querySelector('.level.short .value').textContent);
    return Math.abs(v - s.level) <= 0.1;
  }), STAGES.map((s) => ({ id: s.id, state: s.state, level: level(s.amp) })), { timeout: 40000, polling: 200 });
  const tiles = await page.$$eval('#tiles [data-meter]', (ts) => ts.map((t) => ({
    id: t.dataset.meter,
    state: t.dataset.state,
    name: t.querySelector('.name').textContent,
    short: Number(t.querySelector('.level.short .value').textContent),
    window: Number(t.querySelector('.level.window .value').textContent),
    peak: Number(t.querySelector('.level.peak .value').textContent),
    border: getComputedStyle(t).borderTopColor,
    shortColour: getComputedStyle(t.querySelector('.level.short .value')).color,
    windowColour: getComputedStyle(t.querySelector('.level.window .value')).color,
  })));
  const live = Object.fromEntries((await stateJson()).meters.map((m) => [m.id, m.live]));
  // Over the limit first.
  assert.deepEqual(tiles.map((t) => t.id), [STAGES[2].id, STAGES[1].id, STAGES[0].id]);
  const colour = { over: 'rgb(255, 0, 0)', warning: 'rgb(255, 255, 0)', normal: 'rgb(0, 192, 0)' };
  for (const s of STAGES) {
    const t = tiles.find((x) => x.id === s.id);
    assert.equal(t.name, s.name);
    assert.equal(t.state, s.state);
    assert.ok(Math.abs(t.short - level(s.amp)) <= 0.1, `${s.id} short ${t.short}, want ${level(s.amp).toFixed(2)}`);
    // The peak level of the tone's crest (C-weighted, 0 dB at 1 kHz).
    const peak = CAL + 20 * Math.log10(s.amp);
    assert.ok(Math.abs(t.peak - peak) <= 0.2, `${s.id} peak ${t.peak}, want ${peak.toFixed(2)}`);
    // The window Leq as the meter's display has it: the 30-min window's
    // energy so far, which grows towards the tone's level.
    assert.ok(t.window > 0 && t.window <= t.short + 0.1, `${s.id} window ${t.window}`);
    assert.equal(t.border, colour[s.state], `${s.id} border`);
    assert.equal(t.shortColour, colour[s.state], `${s.id} short colour`);
    assert.equal(t.windowColour, colour[live[s.id].states.leq_window], `${s.id} window colour`);
  }
  await page.screenshot({ path: join(SHOTS, 'festival-meters.png') });
});

test('a wrong password is refused naming the broker, and the meter records on', { skip }, async () => {
  // The password in the URL this time: `ps` must not show it either.
  const id = `locked-${tag}`;
  const m = startMonitor(id, 'Locked out', `sv${STAGES[0].id.replace(/-/g, '')}`, '',
    `mqtt://meter:not-the-password@127.0.0.1:${port}`);
  await m.line('# recording to ');
  const cmdline = readFileSync(`/proc/${m.proc.pid}/cmdline`, 'utf8').split('\0');
  assert.ok(!cmdline.join(' ').includes('not-the-password'), cmdline.join(' '));
  assert.ok(cmdline.includes(`mqtt://meter:****************@127.0.0.1:${port}`), cmdline.join(' '));
  const started = Date.now();
  await until('the refusal on stderr', () => /refused the connection/.test(m.err), 20000);
  assert.match(m.err, new RegExp(`The MQTT broker 127\\.0\\.0\\.1:${port} refused the connection`));
  assert.ok(!m.err.includes('not-the-password'));
  assert.ok(!m.lines.join('\n').includes('not-the-password'));
  assert.ok(!m.err.includes('Festival view: connected'));
  await sleep(8000);
  m.kill('SIGTERM');
  assert.equal(await m.exited, 0, m.err);
  const seconds = (Date.now() - started) / 1000;
  // A value every second of the run: nothing was held up by the broker.
  const n = fileValues(m.file);
  assert.ok(n >= Math.floor(seconds) - 2, `${n} values in ${seconds.toFixed(1)} s`);
  delete meters[id];
  assert.equal(await page.$(`[data-meter="${id}"]`), null);
});

test('a meter killed with SIGKILL is offline on the page within 10 s', { skip }, async () => {
  const id = `spare-${tag}`;
  const m = startMonitor(id, 'Spare', `sv${STAGES[1].id.replace(/-/g, '')}`, join(dir, 'broker', 'meter.pw'));
  await until('the spare meter connected', () => m.err.includes('Festival view: connected'), 30000);
  await page.waitForFunction((mid) => {
    const t = document.querySelector(`[data-meter="${mid}"]`);
    return t && t.dataset.state !== 'offline' && t.dataset.state !== 'stale';
  }, id, { timeout: 15000, polling: 100 });
  const t0 = Date.now();
  m.kill('SIGKILL');
  await page.waitForFunction((mid) =>
    document.querySelector(`[data-meter="${mid}"]`).dataset.state === 'offline', id,
  { timeout: 10000, polling: 50 });
  const ms = Date.now() - t0;
  assert.ok(ms < 10000, `offline after ${ms} ms`);
  assert.match(await page.textContent(`[data-meter="${id}"] .seen`), /\(connection lost\)$/);
  await m.exited;
  delete meters[id];
});

test('after 20 s without the broker the archives hold every value of every meter, none twice', { skip }, async () => {
  // The runs as the hub knows them.
  const runs = {};
  const st = await stateJson();
  for (const s of STAGES) {
    const m = st.meters.find((x) => x.id === s.id);
    assert.ok(m && m.status && m.status.run, `${s.id} has a run`);
    runs[s.id] = m.status.run;
  }
  broker('stop');
  await sleep(20000);
  broker('start');
  for (const s of STAGES) {
    await page.waitForFunction((x) => document.querySelector(`[data-meter="${x.id}"]`).dataset.state === x.state,
      s, { timeout: 45000, polling: 100 });
  }
  // The meters lost nothing either: each said the loss and its return.
  for (const s of STAGES) {
    assert.match(meters[s.id].err, /cannot be reached|was lost/, s.id);
    assert.ok(meters[s.id].err.split('Festival view: connected').length - 1 >= 2, meters[s.id].err);
  }
  await sleep(3000);
  for (const s of STAGES) meters[s.id].kill('SIGTERM');
  for (const s of STAGES) assert.equal(await meters[s.id].exited, 0, meters[s.id].err);
  for (const hub of hubs) {
    for (const s of STAGES) {
      const n = fileValues(meters[s.id].file);
      assert.ok(n > 30, `${s.id}: ${n} values`);
      let held = [];
      await until(`${s.id} complete in ${hub.db.replace(/:[^:@/]*@/, ':***@')}`, () => {
        held = archivedValues(hub.db, s.id, runs[s.id]);
        return held.length >= n;
      }, 30000, 500);
      assert.equal(held.length, n, `${s.id}: ${held.length} archived, ${n} in the file`);
      assert.equal(new Set(held).size, held.length, `${s.id}: a value twice`);
      // The signed record's chain heads reach the hub too (at least the one
      // after the stop's closing block).
      await until(`${s.id}: a chain head in the archive`,
        () => archivedRows(hub.db, s.id, runs[s.id], 'chain').length >= 1, 30000, 500);
    }
  }
  for (const s of STAGES) delete meters[s.id];
});
