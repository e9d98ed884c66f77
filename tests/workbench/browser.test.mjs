// The workbench end to end in headless Chromium (Debian's, found on PATH,
// never downloaded), driven by playwright-core from the build tree's npm
// packages. Every wait is on a condition, never on time.
//   node browser.test.mjs            (VOKHOST, VOK_NPM_DIR, VOK_OUT set by CTest)
// A missing Chromium or npm package fails the test: it never skips.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { mkdtempSync, rmSync, readFileSync, existsSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, startHost } from './workbench-support.mjs';

const host = process.env.VOKHOST;
const out = process.env.VOK_OUT || tmpdir();
assert.ok(host && existsSync(host), `VOKHOST must name the built vokhost (got '${host}')`);

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

async function openPage(url) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1200, height: 760 });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  // Every request the page makes must carry the token.
  const tokenless = [];
  page.on('request', (r) => { if (!r.url().startsWith('data:') && !r.url().includes('token=')) tokenless.push(r.url()); });
  await page.goto(url);
  await page.waitForFunction(() => window.vokWorkbench && window.vokWorkbench.connected && window.vokWorkbench.firstFrame !== null);
  return { page, errors, tokenless };
}

async function statusAfter(page, action) {
  const before = await page.locator('[role="status"]').textContent();
  const results = await page.evaluate(() => window.vokWorkbench.results);
  await action();
  await page.waitForFunction((n) => window.vokWorkbench.results > n, results);
  return { before, after: await page.locator('[role="status"]').textContent() };
}

test('the page makes an agent, runs an update, shows the host and its diagram, and says when the host stops', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'vok-wb-'));
  const record = join(dir, 'session.vok');
  const run = await startHost(host, ['--serve', '--record', record]);
  try {
    const { page, errors, tokenless } = await openPage(run.url);
    // The agents of the scenario, the last made selected: a feature agent,
    // so that a first click acquires a feature and changes no part.
    const agents = await page.locator('#agents option').allTextContents();
    assert.ok(agents.some((a) => a.startsWith('imp ')), `agents listed: ${agents}`);
    assert.equal(await page.locator('#agents').inputValue(), 'feat');
    assert.equal(await page.locator('#agents option:checked').textContent(), 'feat (feature)');

    await page.fill('#agent-name', 'pg');
    await statusAfter(page, () => page.click('#make-agent'));
    await page.waitForFunction(() => [...document.querySelectorAll('#agents option')].some((o) => o.value === 'pg'));
    assert.equal(await page.locator('#agents').inputValue(), 'pg');
    assert.match(await page.locator('#output').textContent(), /pg is a VOKFeatureAgent/);

    // The sequence diagram of that action, drawn by mermaid once loaded.
    await page.waitForFunction(() => window.vokWorkbench.diagramRendered > 0);
    const source = await page.locator('#diagram').getAttribute('data-source');
    assert.match(source, /^sequenceDiagram\n/);
    assert.match(source, /CreateAgentContext/);
    assert.ok(await page.locator('#diagram svg').count() === 1);

    // A failed action: reported, and the session goes on.
    await page.fill('#agent-name', 'pg');
    const again = await statusAfter(page, () => page.click('#make-agent'));
    assert.match(again.after, /agent a?pg|already|pg/);

    await statusAfter(page, () => page.click('#update'));
    assert.match(await page.locator('#output').textContent(), /VOKPrtUpdateCom made by name/);

    // A reload shows the current state.
    await page.reload();
    await page.waitForFunction(() => window.vokWorkbench.connected && window.vokWorkbench.firstFrame !== null);
    await page.waitForFunction(() => [...document.querySelectorAll('#agents option')].some((o) => o.value === 'pg'));

    assert.deepEqual(errors, []);
    assert.deepEqual(tokenless, []);

    // The host stops: the page says so.
    run.stop();
    await page.waitForFunction(() => document.getElementById('connection').textContent === 'disconnected');
    const exit = await run.exited;
    assert.equal(exit.code, 0, exit.stderr);
    assert.match(exit.stdout, /objects alive: 0\n$/);

    // The record replays.
    const text = readFileSync(record, 'utf8');
    assert.match(text, /^# vokhost workbench session: vokhost --serve --record /);
    assert.match(text, /\nagent pg feature\n# => line \d+: agent pg feature\n/);
    assert.match(text, /\n# failed: agent pg feature\n/);
    const check = await startHost(host, ['--check', record], { wait: false });
    const checked = await check.exited;
    assert.equal(checked.code, 0, checked.stderr);
    assert.match(checked.stdout, /check: 3 recorded action\(s\) replayed/);
  } finally {
    run.stop();
    await run.exited;
    rmSync(dir, { recursive: true, force: true });
  }
});

test('a second tab sees the same document and the other tab\'s actions', async () => {
  const run = await startHost(host, ['--serve']);
  try {
    const a = await openPage(run.url);
    const b = await openPage(run.url);
    await a.page.fill('#agent-name', 'shared');
    const seen = await b.page.evaluate(() => window.vokWorkbench.results);
    await a.page.click('#make-agent');
    await b.page.waitForFunction((n) => window.vokWorkbench.results > n, seen);
    await b.page.waitForFunction(() => [...document.querySelectorAll('#agents option')].some((o) => o.value === 'shared'));
    assert.match(await b.page.locator('#output').textContent(), /shared is a VOKFeatureAgent/);
  } finally {
    run.stop();
    const exit = await run.exited;
    assert.equal(exit.code, 0, exit.stderr);
  }
});
