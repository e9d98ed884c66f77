// The workbench's hands in headless Chromium, with the pointer's own events:
// an edge picked a few pixels off its drawn line (the pick aperture), the
// same in the hover and in the host's answer; the wheel zooming to the
// pointer; the feature tree after a pick that imports; the help overlay.
// Every wait is on a condition.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { launchBrowser, startHost, openWorkbench } from './workbench-support.mjs';

const host = process.env.VOKHOST;
const here = new URL('.', import.meta.url).pathname;
const scenario = join(here, 'scenarios', 'workbench.vok');

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const open = (url) => openWorkbench(browser, url);

async function served(args, body) {
  const run = await startHost(host, args);
  try {
    await body(run);
    run.stop();
    const exit = await run.exited;
    assert.equal(exit.code, 0, exit.stderr);
  } finally {
    run.stop();
    await run.exited;
  }
}

// Moves the pointer and waits for the hover to have followed it (once per frame).
async function hoverAt(page, x, y) {
  await page.mouse.move(x, y);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  return page.evaluate(() => window.vokWorkbench.hoveredPath());
}

async function clickAt(page, x, y) {
  const n = await page.evaluate(() => window.vokWorkbench.results);
  await page.mouse.click(x, y);
  await page.waitForFunction((k) => window.vokWorkbench.results > k, n);
  return page.evaluate(() => window.vokWorkbench.lastResult);
}

test('a click a few pixels off an edge picks the edge, in the hover and the host alike; beyond the aperture it does not', async () => {
  await served(['--serve', scenario], async (run) => {
    const { page, errors } = await open(run.url);
    const aperture = await page.evaluate(() => window.vokWorkbench.aperture);
    assert.ok(aperture >= 3, `aperture ${aperture}`);
    // Edges in sight (the part's point under the middle of the edge's drawn
    // line is the edge's) whose middle stands clear of every other edge.
    const targets = await page.evaluate((aperture) => {
      const w = window.vokWorkbench;
      const out = [];
      for (const path of w.edgePaths().sort()) {
        const s = w.edgeOnScreen(path);
        const seen = s && w.pointAt(s.x, s.y);
        if (!seen || Math.hypot(...seen.map((v, i) => v - s.world[i])) > 0.01) continue;
        const sides = [1, -1].map((k) => ({ near: { x: Math.round(s.x + k * 3 * s.nx), y: Math.round(s.y + k * 3 * s.ny) },
          far: { x: Math.round(s.x + k * (aperture + 3) * s.nx), y: Math.round(s.y + k * (aperture + 3) * s.ny) } }));
        // A side counts when the part is under both points (not the background).
        for (const side of sides) {
          const clear = w.otherEdgeDistance(path, side.near.x, side.near.y) > aperture + 1 &&
            w.otherEdgeDistance(path, side.far.x, side.far.y) > aperture + 1;
          if (clear && w.rayPathAt(side.near.x, side.near.y) && w.rayPathAt(side.far.x, side.far.y))
            out.push({ path, ...side });
        }
      }
      return out;
    }, aperture);
    assert.ok(new Set(targets.map((t) => t.path)).size >= 4, `edges clear of the others: ${JSON.stringify(targets)}`);
    for (const t of targets.slice(0, 8)) {
      const where = `${t.path} at ${t.near.x}, ${t.near.y}`;
      // The pixel's own ray meets a face: the host's tolerance alone misses the edge.
      assert.notEqual(await page.evaluate(([x, y]) => window.vokWorkbench.rayPathAt(x, y), [t.near.x, t.near.y]), t.path, where);
      assert.equal(await hoverAt(page, t.near.x, t.near.y), t.path, `hover, ${where}`);
      const r = await clickAt(page, t.near.x, t.near.y);
      assert.equal(r.picked, t.path, `host, ${where}: ${r.output}`);
      assert.ok(r.ok, r.output);
      // Beyond the aperture: neither the hover nor the host takes the edge.
      const far = `${t.path} at ${t.far.x}, ${t.far.y}`;
      const hovered = await hoverAt(page, t.far.x, t.far.y);
      assert.notEqual(hovered, t.path, `hover, ${far}`);
      const rf = await clickAt(page, t.far.x, t.far.y);
      assert.equal(rf.picked, hovered, `host, ${far}`);
    }
    assert.deepEqual(errors, []);
  });
});

test('the wheel zooms to the pointer: the point under it stays under it, on the part and off it', async () => {
  await served(['--serve', scenario], async (run) => {
    const { page, errors } = await open(run.url);
    const centre = await page.evaluate(() => window.vokWorkbench.canvasCentre());
    // A pixel on the part far from the centre, and one on the background.
    const onPart = await page.evaluate(() => {
      const w = window.vokWorkbench;
      const c = w.canvasCentre();
      return w.facePaths().map((p) => w.screenPointOf(p)).filter((s) => s && w.pointAt(s.x, s.y))
        .sort((a, b) => Math.hypot(b.x - c.x, b.y - c.y) - Math.hypot(a.x - c.x, a.y - c.y))[0];
    });
    const pixels = [{ x: Math.round(onPart.x), y: Math.round(onPart.y) }, { x: centre.x - 250, y: centre.y - 220 }];
    assert.equal(await page.evaluate(([x, y]) => window.vokWorkbench.pointAt(x, y), [pixels[1].x, pixels[1].y]), null);
    assert.ok(Math.hypot(pixels[0].x - centre.x, pixels[0].y - centre.y) > 60, JSON.stringify(pixels[0]));
    for (const p of pixels) {
      for (const delta of [-400, 250]) {
        // On the part: its point there; off it: a point at the view centre's depth on that pixel's ray.
        const before = await page.evaluate(([x, y]) => {
          const w = window.vokWorkbench;
          return { point: w.pointAt(x, y), distance: w.cameraDistance() };
        }, [p.x, p.y]);
        await page.mouse.move(p.x, p.y);
        await page.mouse.wheel(0, delta);
        await page.waitForFunction((d) => window.vokWorkbench.cameraDistance() !== d, before.distance);
        const after = await page.evaluate(([x, y, point]) => {
          const w = window.vokWorkbench;
          return { distance: w.cameraDistance(), point: w.pointAt(x, y), drawn: point && w.toScreen(point) };
        }, [p.x, p.y, before.point]);
        assert.ok(delta < 0 ? after.distance < before.distance * 0.8 : after.distance > before.distance * 1.2,
          `${delta}: ${before.distance} -> ${after.distance}`);
        if (before.point) {
          assert.ok(Math.hypot(after.drawn.x - p.x, after.drawn.y - p.y) < 0.5,
            `the point under ${p.x}, ${p.y} is drawn at ${after.drawn.x}, ${after.drawn.y} after the wheel`);
          const moved = Math.hypot(...after.point.map((v, i) => v - before.point[i]));
          assert.ok(moved < 1e-3 * before.distance, `the part's point under the pointer moved by ${moved} mm`);
        } else {
          assert.equal(after.point, null);
        }
      }
    }
    assert.deepEqual(errors, []);
  });
});

test('a pick that imports: the tree shows the copy at once, and a feature agent is selected first', async () => {
  // The bundled scenario: the page selects its feature agent; the import agent copies.
  await served(['--serve'], async (run) => {
    const { page, errors } = await open(run.url);
    assert.equal(await page.locator('#agents').inputValue(), 'feat');
    // A pixel where a click picks a face or an edge of the pocket.
    const target = await page.evaluate(() => {
      const w = window.vokWorkbench;
      for (const path of w.facePaths().filter((p) => p.startsWith('Bracket/PartBody/Pocket.1/')).sort()) {
        const s = w.screenPointOf(path);
        const at = s && { x: Math.round(s.x), y: Math.round(s.y) };
        const picked = at && w.pathAt(at.x, at.y);
        if (picked && picked.startsWith('Bracket/PartBody/Pocket.1/')) return { path: picked, ...at };
      }
      return null;
    });
    assert.ok(target, 'the pocket is in view');
    const copy = '.feature[data-path="Plate/PartBody/Pocket.1@Bracket"]';
    assert.equal(await page.locator(copy).count(), 0);
    // The feature agent's pick copies nothing.
    const first = await clickAt(page, target.x, target.y);
    assert.equal(first.picked, target.path);
    assert.match(first.verdict.value, /^Bracket\/PartBody\/Pocket\.1$/);
    await page.selectOption('#agents', 'imp');
    const r = await clickAt(page, target.x, target.y);
    assert.equal(r.picked, target.path, r.output);
    assert.equal(r.verdict.value, 'Plate/PartBody/Pocket.1@Bracket');
    await page.waitForSelector(copy);
    assert.match(await page.locator(copy).textContent(), /Pocket\.1@Bracket import stale/);
    assert.deepEqual(errors, []);
  });
});

test('the help lists the mouse and the keys: ? shows it, ? or Escape hides it, F fits', async () => {
  await served(['--serve', scenario], async (run) => {
    const { page, errors } = await open(run.url);
    const help = page.locator('#help');
    assert.equal(await help.isVisible(), false);
    await page.keyboard.press('?');
    await help.waitFor({ state: 'visible' });
    const text = await help.textContent();
    for (const words of ['wheel', 'zoom to the pointer', 'left drag', 'orbit', 'pan', 'shift + click',
      `within ${await page.evaluate(() => window.vokWorkbench.aperture)} pixels`])
      assert.ok(text.includes(words), `the help says nothing of '${words}': ${text}`);
    await page.keyboard.press('Escape');
    await help.waitFor({ state: 'hidden' });
    await page.click('#help-button');
    await help.waitFor({ state: 'visible' });
    await page.keyboard.press('?');
    await help.waitFor({ state: 'hidden' });
    // Typed into a field, ? is the field's.
    await page.fill('#agent-name', '');
    await page.type('#agent-name', 'a?');
    assert.equal(await help.isVisible(), false);
    assert.equal(await page.locator('#agent-name').inputValue(), 'a?');
    // F fits the view again after a zoom.
    const fitted = await page.evaluate(() => window.vokWorkbench.cameraDistance());
    const c = await page.evaluate(() => window.vokWorkbench.canvasCentre());
    await page.mouse.move(c.x, c.y);
    await page.mouse.wheel(0, -500);
    await page.waitForFunction((d) => window.vokWorkbench.cameraDistance() < d * 0.9, fitted);
    await page.locator('#view canvas').focus().catch(() => {});
    await page.evaluate(() => document.activeElement?.blur());
    await page.keyboard.press('f');
    await page.waitForFunction((d) => Math.abs(window.vokWorkbench.cameraDistance() - d) < 1e-6 * d, fitted);
    assert.deepEqual(errors, []);
  });
});
