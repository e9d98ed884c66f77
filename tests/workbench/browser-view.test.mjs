// The workbench's view in headless Chromium: a click on a face at a known
// pixel, the host's verdict in the status region and the highlight (a
// screenshot against a reference, within a tolerance), a new agent picking,
// a parameter changed and the part redrawn from the faces resent, a recorded
// session replayed with --check. Every wait is on a condition.
//   VOK_WRITE_REFERENCE=1 ... writes the reference screenshot instead.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, readFileSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, startHost, imageDifference, openWorkbench } from './workbench-support.mjs';

const host = process.env.VOKHOST;
const here = new URL('.', import.meta.url).pathname;
const scenario = join(here, 'scenarios', 'workbench.vok');
const reference = join(here, 'reference', 'pick.png');
const out = process.env.VOK_OUT || tmpdir();

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const open = (url) => openWorkbench(browser, url);

async function afterResult(page, action) {
  const n = await page.evaluate(() => window.vokWorkbench.results);
  await action();
  await page.waitForFunction((k) => window.vokWorkbench.results > k, n);
}

test('click, verdict, highlight, a new agent, a parameter changed, and the session replayed', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'vok-wb-view-'));
  const record = join(dir, 'session.vok');
  const run = await startHost(host, ['--serve', '--record', record, scenario]);
  try {
    const { page, errors } = await open(run.url);
    // The known pixel: 40 pixels below the view's centre, on the pad's top
    // face away from its edges (the centre lies within the pick aperture of
    // the pocket's rim). The page's own hover rule names the face there; the
    // host's ray pick must name the same one.
    const centre = await page.evaluate(() => window.vokWorkbench.canvasCentre());
    const at = { x: centre.x, y: centre.y + 40 };
    const expected = await page.evaluate(([x, y]) => window.vokWorkbench.pathAt(x, y), [at.x, at.y]);
    assert.match(expected, /^Bracket\/PartBody\/[^/]+\/(Face|Edge)\.\d+$/);
    await afterResult(page, () => page.mouse.click(at.x, at.y));
    const status = await page.locator('[role="status"]').textContent();
    assert.ok(status.startsWith(`picked ${expected}\n`), status);
    assert.match(status, /\naccepted; error 0; context 0x[0-9a-f]+; featurized 1/);
    const feature = expected.split('/').slice(0, 3).join('/');
    const highlighted = await page.evaluate(() => window.vokWorkbench.highlighted);
    assert.ok(highlighted.length > 0 && highlighted.every((p) => p.startsWith(feature + '/')), String(highlighted));
    assert.notEqual(await page.locator('#facts').textContent(), '');
    await page.mouse.move(5, 5);  // no hover colour in the picture
    await page.waitForFunction(() => true);
    const shot = await page.locator('#view').screenshot();
    writeFileSync(join(out, 'workbench-pick.png'), shot);
    if (process.env.VOK_WRITE_REFERENCE) writeFileSync(reference, shot);
    const difference = await imageDifference(page, shot, readFileSync(reference));
    assert.ok(difference < 0.02, `the view differs from ${reference} in ${(difference * 100).toFixed(2)}% of its pixels`);
    // The whole workbench, its diagram drawn (the README's picture).
    await page.waitForFunction(() => window.vokWorkbench.diagramRendered > 0);
    const full = await page.screenshot();
    writeFileSync(join(out, 'workbench.png'), full);

    // A new agent, selected, picks.
    await page.fill('#agent-name', 'a2');
    await afterResult(page, () => page.click('#make-agent'));
    await page.waitForFunction(() => document.getElementById('agents').value === 'a2');
    await afterResult(page, () => page.mouse.click(at.x, at.y));
    assert.ok((await page.locator('[role="status"]').textContent()).startsWith(`picked ${expected}`));

    // An import agent made in the edited part refuses that part's faces, and
    // the status says why.
    await page.fill('#agent-name', 'imp');
    await page.selectOption('#agent-kind', 'import');
    await afterResult(page, () => page.click('#make-agent'));
    await page.waitForFunction(() => document.getElementById('agents').value === 'imp');
    await afterResult(page, () => page.mouse.click(at.x, at.y));
    const refused = await page.locator('[role="status"]').textContent();
    assert.match(refused, /\nrefused; error 2; /, refused);
    assert.match(refused, /\nreason: [^\n]+ is already in Bracket, the part the agent imports into: pick one of another part$/,
      refused);
    await page.selectOption('#agents', 'a2');

    // Shift-clicks build a list valuation, one path per click.
    // The second: a face of the pocket that shows at its own centre.
    const { other, second } = await page.evaluate(() => {
      const w = window.vokWorkbench;
      for (const path of w.facePaths().filter((p) => p.includes('/Pocket.1/')).sort()) {
        const at = w.screenPointOf(path);
        if (at && w.pathAt(at.x, at.y) === path) return { other: at, second: path };
      }
      return {};
    });
    assert.ok(other, 'a face of the pocket is in view');
    await page.keyboard.down('Shift');
    await afterResult(page, () => page.mouse.click(at.x, at.y));
    await afterResult(page, () => page.mouse.click(other.x, other.y));
    await page.keyboard.up('Shift');
    assert.match(await page.locator('#output').textContent(), new RegExp(`select-list a2 ${expected} ${second}\n`));
    assert.match(await page.locator('[role="status"]').textContent(), /^accepted; /);

    // A parameter changed and the part updated: the hole's new shape comes
    // back, and only the faces whose shape changed.
    const before = await page.evaluate(() => ({ ids: window.vokWorkbench.faceIds(), faces: window.vokWorkbench.faces,
      received: window.vokWorkbench.facesReceived, views: window.vokWorkbench.views }));
    await page.click('.feature[data-path="Bracket/PartBody/Hole.1"]');
    await page.waitForSelector('input[data-parameter="diameter"]');
    await page.fill('input[data-parameter="diameter"]', '10');
    await afterResult(page, () => page.click('input[data-parameter="diameter"] + button'));
    await page.waitForSelector('.feature[data-path="Bracket/PartBody/Hole.1"] .state-stale');
    await afterResult(page, () => page.click('#update'));
    await page.waitForFunction((v) => window.vokWorkbench.views > v, before.views);
    const after = await page.evaluate(() => ({ ids: window.vokWorkbench.faceIds(), faces: window.vokWorkbench.faces,
      received: window.vokWorkbench.facesReceived }));
    const hole = 'Bracket/PartBody/Hole.1/Face.1';
    assert.ok(after.ids[hole] !== undefined && after.ids[hole] !== before.ids[hole], JSON.stringify([before.ids, after.ids]));
    const kept = Object.keys(after.ids).filter((p) => after.ids[p] === before.ids[p]);
    const resent = after.received - before.received;
    assert.equal(resent, after.faces - kept.length, 'the faces resent are those of a new shape');
    assert.ok(kept.length > 0 && resent < after.faces, `${resent} of ${after.faces} faces resent`);
    assert.deepEqual(errors, []);
    run.stop();
    const exit = await run.exited;
    assert.equal(exit.code, 0, exit.stderr);

    const text = readFileSync(record, 'utf8');
    assert.match(text, new RegExp(`\\npick sel ${expected.replace(/\./g, '\\.')}   # ray [-0-9.e]+( [-0-9.e]+){5}\\n`));
    assert.match(text, /\nset Bracket\/PartBody\/Hole\.1 diameter 10\n/);
    const check = await startHost(host, ['--check', record], { wait: false });
    const checked = await check.exited;
    assert.equal(checked.code, 0, checked.stdout + checked.stderr);
  } finally {
    run.stop();
    await run.exited;
    rmSync(dir, { recursive: true, force: true });
  }
});

test('the hover names what a click picks: the host\'s rule on the page\'s mesh, faces and edges', async () => {
  const run = await startHost(host, ['--serve', scenario]);
  try {
    const { page, errors } = await open(run.url);
    // Points on edges (their polylines' middles, and a pixel and two beside
    // them) and on faces; at most 45 picks on this page's connection, below
    // the host's message rate whatever the machine's speed.
    const points = await page.evaluate(() => {
      const w = window.vokWorkbench;
      const out = [];
      for (const path of w.edgePaths().sort().slice(0, 10)) {
        const p = w.screenPointOfEdge(path);
        for (const d of [0, 1, 2]) out.push({ x: Math.round(p.x) + d, y: Math.round(p.y) });
      }
      for (const path of w.facePaths().sort().slice(0, 10)) {
        const p = w.screenPointOf(path);
        out.push({ x: Math.round(p.x), y: Math.round(p.y) });
      }
      return out.slice(0, 45);
    });
    let edges = 0;
    for (const p of points) {
      const hovered = await page.evaluate(([x, y]) => window.vokWorkbench.pathAt(x, y), [p.x, p.y]);
      const n = await page.evaluate(() => window.vokWorkbench.results);
      await page.evaluate(([x, y]) => window.vokWorkbench.pickAt(x, y), [p.x, p.y]);
      await page.waitForFunction((k) => window.vokWorkbench.results > k, n);
      const picked = await page.evaluate(() => window.vokWorkbench.lastResult.picked ?? null);
      assert.equal(hovered, picked, `at pixel ${p.x}, ${p.y}`);
      if (/\/Edge\.\d+$/.test(picked || '')) edges++;
    }
    assert.ok(edges >= 5, `only ${edges} of ${points.length} points picked an edge`);
    assert.deepEqual(errors, []);
  } finally {
    run.stop();
    await run.exited;
  }
});
