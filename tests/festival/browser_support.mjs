// What the festival's browser tests share: Chromium through the browser
// tests' one installation of playwright-core (tests/web), and child
// processes whose output lines are collected.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { createInterface } from 'node:readline';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

export const CHROMIUM = process.env.CHROMIUM || '/usr/lib/chromium/chromium';
export const ARGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// playwright-core's chromium, or null when it is not installed.
export async function loadChromium(webModules) {
  try {
    const require = createRequire(join(webModules, 'package.json'));
    const mod = await import(pathToFileURL(require.resolve('playwright-core')).href);
    return mod.chromium || (mod.default && mod.default.chromium) || null;
  } catch {
    return null;
  }
}

// Why the browser tests cannot run here, or false.
export function browserMissing(chromium) {
  return !chromium ? 'playwright-core is not installed (npm install in tests/web)'
    : !existsSync(CHROMIUM) ? `no Chromium at ${CHROMIUM}` : false;
}

// A headless browser with one British English page on `url`, as wide as a
// production office's screen.
export async function openFestivalPage(chromium, url) {
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ARGS });
  const context = await browser.newContext({ locale: 'en-GB' });
  const page = await context.newPage();
  await page.setViewportSize({ width: 1600, height: 900 });
  await page.goto(url);
  return { browser, context, page };
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `done` until it gives something true, which it returns.
export async function until(what, done, ms, period = 100) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await done();
    if (v) return v;
    if (Date.now() > end) throw new Error(`${what}: not within ${ms} ms`);
    await sleep(period);
  }
}

// A process with its stdout lines and its stderr collected.
export class Proc {
  constructor(cmd, args, env = {}) {
    this.lines = [];
    this.err = '';
    this.proc = spawn(cmd, args, { stdio: ['pipe', 'pipe', 'pipe'], env: { ...process.env, ...env } });
    this.proc.stderr.on('data', (d) => { this.err += d; });
    createInterface({ input: this.proc.stdout }).on('line', (l) => this.lines.push(l));
    this.code = null;
    this.exited = new Promise((resolve) => this.proc.on('exit', (c, s) => {
      this.code = c ?? s;
      resolve(this.code);
    }));
  }
  // The first line starting with `prefix`.
  line(prefix, ms = 15000) {
    return until(`no line "${prefix}"; stderr: ${this.err}`,
      () => this.lines.find((x) => x.startsWith(prefix)), ms, 20);
  }
  send(cmd) { this.proc.stdin.write(cmd + '\n'); }
  kill(sig = 'SIGTERM') { try { this.proc.kill(sig); } catch { /* gone */ } }
}
