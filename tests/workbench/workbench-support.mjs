// What the browser tests and the benchmark share: the host started with
// --serve and its URL read from its output, and Debian's Chromium launched
// through playwright-core with a fresh profile and no network of its own,
// given the page's test bundle (the page with its probe, window.vokWorkbench)
// in place of the shipped /app.js.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdtempSync, rmSync, existsSync, accessSync, constants } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, delimiter, resolve } from 'node:path';

// The browser on PATH; an error (never a skip) when there is none.
export function findChromium() {
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const file = join(dir, name);
      try {
        accessSync(file, constants.X_OK);
        return file;
      } catch {}
    }
  }
  throw new Error('no chromium on PATH: the browser tests need Debian\'s chromium package (apt-get install chromium)');
}

export function loadPlaywright() {
  const modules = process.env.VOK_NPM_DIR && resolve(process.env.VOK_NPM_DIR);
  if (!modules || !existsSync(join(modules, 'node_modules', 'playwright-core')))
    throw new Error(`playwright-core is not installed in VOK_NPM_DIR ('${modules}'): build the tree first (it runs npm ci)`);
  return createRequire(join(modules, 'node_modules', 'index.js'))('playwright-core');
}

// The test bundle the build writes (VOK_PAGE_TEST_BUNDLE); an error when missing.
export function testBundle() {
  const file = process.env.VOK_PAGE_TEST_BUNDLE && resolve(process.env.VOK_PAGE_TEST_BUNDLE);
  if (!file || !existsSync(file))
    throw new Error(`the page's test bundle is not at VOK_PAGE_TEST_BUNDLE ('${file}'): build the tree first`);
  return file;
}

export async function launchBrowser() {
  const { chromium } = loadPlaywright();
  const bundle = testBundle();
  const profile = mkdtempSync(join(tmpdir(), 'vok-chromium-'));
  const root = typeof process.getuid === 'function' && process.getuid() === 0;
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: findChromium(),
    headless: true,
    // The sandbox is off only for root, for which Chromium refuses it.
    chromiumSandbox: !root,
    args: ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
           '--no-first-run', '--disable-sync', '--disable-quic'],
    viewport: { width: 1200, height: 760 },
  });
  // Only the script is replaced: the host still checks the request (its token).
  await context.route((url) => url.pathname === '/app.js', async (route) => {
    const answer = await route.fetch();
    if (answer.status() !== 200) return route.fulfill({ response: answer });
    const headers = answer.headers();
    delete headers['content-length'];
    return route.fulfill({ status: 200, headers, path: bundle });
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A page of the browser on `url`, once it shows its first frame's faces; the
// page's uncaught errors are collected in `errors`.
export async function openWorkbench(browser, url) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1200, height: 760 });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(url);
  await page.waitForFunction(() => window.vokWorkbench?.firstFrame !== null && window.vokWorkbench.faces > 0);
  return { page, errors };
}

// Starts vokhost; with wait (the default) resolves once it prints its URL.
export function startHost(program, args, { wait = true, env = {} } = {}) {
  const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, ...env } });
  let stdout = '', stderr = '';
  let resolveUrl, rejectUrl;
  const url = new Promise((res, rej) => { resolveUrl = res; rejectUrl = rej; });
  url.catch(() => {});  // a run that is not waited for may end without serving
  child.stdout.on('data', (d) => {
    stdout += d;
    const m = /serving (http:\/\/\S+)/.exec(stdout);
    if (m) resolveUrl(m[1]);
  });
  child.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((res) => child.on('close', (code, signal) => {
    rejectUrl(new Error(`vokhost ended (${code ?? signal}) before serving:\n${stdout}\n${stderr}`));
    res({ code, signal, stdout, stderr });
  }));
  const run = { child, exited, stop: () => { if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM'); } };
  if (!wait) return Promise.resolve(run);
  return url.then((u) => ({ ...run, url: u }));
}

// The share of pixels (0 to 1) of two PNG images that differ by more than
// `threshold` in a channel, decoded by the browser; 1 when their sizes differ.
export async function imageDifference(page, a, b, threshold = 40) {
  return page.evaluate(async ([a, b, threshold]) => {
    const pixels = async (b64) => {
      const img = new Image();
      img.src = 'data:image/png;base64,' + b64;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      return g.getImageData(0, 0, c.width, c.height);
    };
    const [x, y] = [await pixels(a), await pixels(b)];
    if (x.width !== y.width || x.height !== y.height) return 1;
    let differing = 0;
    for (let i = 0; i < x.data.length; i += 4) {
      const d = Math.max(Math.abs(x.data[i] - y.data[i]), Math.abs(x.data[i + 1] - y.data[i + 1]),
                         Math.abs(x.data[i + 2] - y.data[i + 2]));
      if (d > threshold) differing++;
    }
    return differing / (x.width * x.height);
  }, [a.toString('base64'), b.toString('base64'), threshold]);
}
