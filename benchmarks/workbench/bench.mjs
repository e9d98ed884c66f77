// The workbench's figures, measured in headless Chromium on a release vokhost
// (scripts/bench-workbench.sh builds it and runs this):
//   first frame      navigation start to the first frame that shows every part
//   click to verdict mouse-up to the status region's new text (and the same
//                    pick sent without pointer events: no hover redraw first)
//   update           the bytes the host resends after one feature's parameter
//                    changed and the part updated, against the whole view's
// Medians of several runs. Arguments: <vokhost> <scenario> <set line> [runs]
// e.g. "Bracket/PartBody/Hole.1 diameter 5" changes one feature ("none": no update).
import { launchBrowser, startHost } from '../../tests/workbench/workbench-support.mjs';

const [host, scenario, setLine, runsArg] = process.argv.slice(2);
const runs = Number(runsArg || 7);
const median = (v) => { const s = [...v].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

class Done extends Error {}
const browser = await launchBrowser();
const run = await startHost(host, ['--serve', scenario]);
const results = {};
try {
  const firstFrames = [];
  let page;
  for (let i = 0; i < runs; i++) {
    page?.close();
    page = await browser.context.newPage();
    await page.setViewportSize({ width: 1200, height: 760 });
    await page.goto(run.url);
    await page.waitForFunction(() => window.vokWorkbench?.firstFrame !== null);
    firstFrames.push(await page.evaluate(() => window.vokWorkbench.firstFrame));
  }
  results.faces = await page.evaluate(() => window.vokWorkbench.faces);
  results.fullViewBytes = await page.evaluate(() => window.vokWorkbench.meshBytes);
  results.firstFrameMs = median(firstFrames);

  // Clicks on the centres of faces in view, each waiting for its verdict.
  const paths = await page.evaluate(() => window.vokWorkbench.facePaths());
  const clicks = [];
  for (const path of paths) {
    if (clicks.length >= 3 * runs) break;
    const p = await page.evaluate((f) => window.vokWorkbench.screenPointOf(f), path);
    if (!p || p.x < 300 || p.x > 850 || p.y < 10 || p.y > 520) continue;
    const n = await page.evaluate(() => window.vokWorkbench.results);
    await page.mouse.click(p.x, p.y);
    await page.waitForFunction((k) => window.vokWorkbench.results > k && window.vokWorkbench.clickToVerdict !== null, n);
    clicks.push(await page.evaluate(() => window.vokWorkbench.clickToVerdict));
  }
  results.clicks = clicks.length;
  results.clickToVerdictMs = median(clicks);
  // The same picks without the pointer's events: no hover redraw in the way.
  const picks = [];
  await page.mouse.move(2, 2);
  for (const path of paths) {
    if (picks.length >= 3 * runs) break;
    const p = await page.evaluate((f) => window.vokWorkbench.screenPointOf(f), path);
    if (!p || p.x < 300 || p.x > 850 || p.y < 10 || p.y > 520) continue;
    const n = await page.evaluate(() => window.vokWorkbench.results);
    await page.evaluate(([x, y]) => window.vokWorkbench.pickAt(x, y), [p.x, p.y]);
    await page.waitForFunction((k) => window.vokWorkbench.results > k && window.vokWorkbench.clickToVerdict !== null, n);
    picks.push(await page.evaluate(() => window.vokWorkbench.clickToVerdict));
  }
  results.pickToVerdictMs = median(picks);

  // One feature changed, then the update: what comes back.
  if (setLine === 'none') throw new Done();
  const [feature, parameter, value] = setLine.split(' ');
  const before = await page.evaluate(() => ({ bytes: window.vokWorkbench.meshBytes, faces: window.vokWorkbench.facesReceived,
    views: window.vokWorkbench.views }));
  await page.evaluate(([f, p, v]) => window.vokWorkbench.send({ op: 'set', feature: f, parameter: p, value: Number(v) }),
    [feature, parameter, value]);
  await page.evaluate(() => window.vokWorkbench.send({ op: 'update' }));
  await page.waitForFunction((v) => window.vokWorkbench.views > v, before.views);
  const after = await page.evaluate(() => ({ bytes: window.vokWorkbench.meshBytes, faces: window.vokWorkbench.facesReceived,
    total: window.vokWorkbench.faces }));
  results.updateBytes = after.bytes - before.bytes;
  results.updateFaces = after.faces - before.faces;
  results.facesAfterUpdate = after.total;
} catch (e) {
  if (!(e instanceof Done)) throw e;
} finally {
  run.stop();
  await run.exited;
  await browser.close();
}
console.log(JSON.stringify(results));
