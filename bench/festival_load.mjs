// The festival view under load, on a private broker:
//  - a hub (SQLite archive, the page) and a load generator of N simulated
//    meters (default 50), each publishing live values every second, a value
//    every second, a block every 10 s and an event every 5 s;
//  - the page in headless Chromium, read every 100 ms: how far behind the
//    shown values are (the simulator's short-term Leq tells the time it was
//    published), the largest and the 99th percentile over the run;
//  - the archive afterwards: every value, block and event of every meter,
//    none twice;
//  - the processor time of the meters (per meter, as a share of one core)
//    and of the hub, and of one meter publishing alone.
//
//   node bench/festival_load.mjs BUILD_DIR [SECONDS=60] [METERS=50]
//
// BUILD_DIR holds cli/sv2019-cli and tests/festival/sv_festival_meter (use a
// Release tree for figures). Needs mosquitto, sqlite3, Chromium and
// playwright-core (tests/web).
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { createInterface } from 'node:readline';
import { dirname, join, resolve } from 'node:path';
import { tmpdir } from 'node:os';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const build = resolve(process.argv[2] || join(root, 'build/release'));
const seconds = Number(process.argv[3] || 60);
const count = Number(process.argv[4] || 50);
const cli = join(build, 'cli/sv2019-cli');
const sim = join(build, 'tests/festival/sv_festival_meter');
const helper = join(root, 'scripts/test-broker.sh');
const require = createRequire(join(root, 'tests/web/package.json'));
const pw = await import(pathToFileURL(require.resolve('playwright-core')).href);
const chromium = pw.chromium || pw.default.chromium;

const dir = mkdtempSync(join(tmpdir(), 'sv2019-festival-load-'));
const brokerDir = join(dir, 'broker');
const port = Number(execFileSync('bash', [helper, 'start', brokerDir]).toString().trim());

function run(cmd, args) {
  const p = spawn(cmd, args, { stdio: ['pipe', 'pipe', 'pipe'] });
  p.lines = [];
  p.err = '';
  p.stderr.on('data', (d) => { p.err += d; });
  createInterface({ input: p.stdout }).on('line', (l) => p.lines.push(l));
  p.done = new Promise((r) => p.on('exit', r));
  return p;
}
async function line(p, prefix, ms = 20000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const l = p.lines.find((x) => x.startsWith(prefix));
    if (l) return l;
    await new Promise((r) => setTimeout(r, 20));
  }
  throw new Error(`no "${prefix}": ${p.err}`);
}
function cpuOf(pid) {
  // utime + stime in clock ticks (100 per second here).
  const f = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(f[11]) + Number(f[12])) / 100;
}
const sql = (q) => execFileSync('sqlite3', [join(dir, 'a.sqlite'), q]).toString().trim();

const hub = run(cli, ['hub', '--mqtt', `mqtt://hub@127.0.0.1:${port}`, '--mqtt-password-file',
  join(brokerDir, 'hub.pw'), '--db', join(dir, 'a.sqlite'), '--web', '127.0.0.1:0',
  '--client-id', 'hub-load']);
const url = (await line(hub, 'Festival page: ')).slice('Festival page: '.length);
const meterArgs = (id, n, extra) => ['--mqtt', `mqtt://meter@127.0.0.1:${port}`, '--password-file',
  join(brokerDir, 'meter.pw'), '--id', id, '--count', String(n), '--queue', join(dir, 'q'),
  '--auto-live', '--auto-values', '1', '--seconds', String(seconds), ...extra];
const load = run(sim, meterArgs('load', count, ['--auto-blocks', '10', '--auto-events', '5', '--clock-levels']));
const single = run(sim, meterArgs('single', 1, []));
await line(load, 'READY');
await line(single, 'READY');
// No commands: the simulators then sleep until their next message is due.
load.stdin.end();
single.stdin.end();
const hubCpu0 = cpuOf(hub.pid);
const t0 = Date.now();

const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/lib/chromium/chromium',
  headless: true, args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run'] });
const page = await (await browser.newContext()).newPage();
await page.setViewportSize({ width: 1920, height: 1080 });
await page.goto(url);
const lags = [];
let tilesSeen = 0;
while (Date.now() - t0 < (seconds - 2) * 1000) {
  await new Promise((r) => setTimeout(r, 100));
  const sample = await page.$$eval('#tiles [data-meter^="load-"] .level.short .value',
    (vs) => ({ now: Date.now(), values: vs.map((v) => Number(v.textContent)) }));
  tilesSeen = Math.max(tilesSeen, sample.values.length);
  if (Date.now() - t0 < 5000 || sample.values.length < count) continue;  // starting up
  const nowSec = (sample.now / 1000) % 60;
  let worst = 0;
  for (const v of sample.values) {
    if (!Number.isFinite(v)) { worst = Infinity; break; }
    worst = Math.max(worst, ((nowSec - (v - 40)) % 60 + 60) % 60);
  }
  lags.push(worst);
}
await browser.close();
const hubCpu = cpuOf(hub.pid) - hubCpu0;
const wall = (Date.now() - t0) / 1000;
await load.done;
await single.done;
const counts = Object.fromEntries((await line(load, 'COUNTS ')).slice(7).split(' ').map((kv) => kv.split('=')));
const [cpu] = (await line(load, 'CPU ')).slice(4).split(' WALL ').map(Number);
const [cpu1, wall1] = (await line(single, 'CPU ')).slice(4).split(' WALL ').map(Number);

// The archive: wait until it has caught up, then compare.
const expected = { value: Number(counts.value), block: Number(counts.block), event: Number(counts.event) };
let held = {};
const end = Date.now() + 60000;
do {
  held = {};
  for (const t of ['value', 'block', 'event']) held[t] = Number(sql(`SELECT COUNT(*) FROM "${t}" WHERE meter LIKE 'load-%'`));
  if (held.value === expected.value && held.block === expected.block && held.event === expected.event) break;
  await new Promise((r) => setTimeout(r, 500));
} while (Date.now() < end);
const distinct = Number(sql(`SELECT COUNT(*) FROM (SELECT DISTINCT meter, idx FROM value WHERE meter LIKE 'load-%')`));
const perMeter = sql(`SELECT MIN(n) || ' ' || MAX(n) FROM (SELECT COUNT(*) n FROM value WHERE meter LIKE 'load-%' GROUP BY meter)`);

hub.kill('SIGTERM');
await hub.done;
execFileSync('bash', [helper, 'stop', brokerDir]);
rmSync(dir, { recursive: true, force: true });

lags.sort((a, b) => a - b);
const pct = (p) => lags[Math.min(lags.length - 1, Math.floor(p * lags.length))];
console.log(`meters: ${count}, ${seconds} s, tiles on the page: ${tilesSeen}`);
console.log(`page values behind: max ${lags[lags.length - 1].toFixed(2)} s, p99 ${pct(0.99).toFixed(2)} s, median ${pct(0.5).toFixed(2)} s (${lags.length} samples every 100 ms)`);
console.log(`archive: values ${held.value}/${expected.value} (distinct ${distinct}, per meter ${perMeter}), blocks ${held.block}/${expected.block}, events ${held.event}/${expected.event}`);
console.log(`meters' processor time: ${(100 * cpu / wall / count).toFixed(4)} % of a core per meter (${count} in one process: ${cpu.toFixed(2)} s in ${wall.toFixed(1)} s)`);
console.log(`one meter alone: ${(100 * cpu1 / wall1).toFixed(4)} % of a core (${cpu1.toFixed(3)} s in ${wall1.toFixed(1)} s)`);
console.log(`hub: ${(100 * hubCpu / wall).toFixed(2)} % of a core for ${count + 1} meters`);
const ok = lags[lags.length - 1] <= 2 && held.value === expected.value && held.block === expected.block &&
  held.event === expected.event && distinct === expected.value;
console.log(ok ? 'PASS' : 'FAIL');
process.exit(ok ? 0 : 1);
