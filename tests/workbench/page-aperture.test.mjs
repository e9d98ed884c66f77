// The page's pick aperture (host/workbench/page/src/aperture.js) on small
// meshes made by hand, seen from above at 100 pixels a millimetre: an edge
// drawn within the aperture is aimed at through its drawn line, so that the
// host's rule (pick.js) answers that edge for the ray sent; a hidden edge
// and one beyond the aperture are not.
//   node --test page-aperture.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { aim, pickAperture, nearestOnScreen } from '../../host/workbench/page/src/aperture.js';
import { pickRay } from '../../host/workbench/page/src/pick.js';

const square = (id, z, x0 = 0) => ({
  id,
  positions: new Float32Array([x0, 0, z, x0 + 1, 0, z, x0 + 1, 1, z, x0, 1, z]),
  indices: new Uint32Array([0, 1, 2, 0, 2, 3]),
});
const edge = (id, points, { feature = 0, number = id, tolerance = 0.005, faces = [] } = {}) =>
  ({ id, feature, number, tolerance, faces, points: new Float32Array(points) });

// Looking down from z = 10; a pixel (x, y) is the point (x / 100, y / 100).
function view(faces, edges) {
  const edgesOf = (f) => edges.filter((e) => e.faces.includes(f));
  return {
    project: ([x, y]) => ({ x: 100 * x, y: 100 * y }),
    rayAt: (x, y) => ({ origin: [x / 100, y / 100, 10], direction: [0, 0, -1] }),
    pick: (ray) => pickRay(ray.origin, ray.direction, faces, edgesOf),
    edges,
    pixelsPerMm: () => 100,
  };
}

test('an edge drawn within the aperture is aimed at, and the ray sent picks it; beyond the aperture the face stays', () => {
  assert.equal(pickAperture, 5);
  const faces = [square(1, 0), square(2, 0, 1)];
  const shared = edge(10, [1, 0, 0, 1, 1, 0], { faces: [1, 2] });
  const v = view(faces, [shared]);
  for (const [x, expected] of [[103, 'edge'], [97, 'edge'], [105, 'edge'], [106, 'face'], [94, 'face']]) {
    const pixel = { x, y: 50 };
    // The pointer's own ray alone picks the face under it (the tolerance is half a pixel).
    assert.equal(v.pick(v.rayAt(pixel.x, pixel.y)).kind, 'face', `own ray at ${x}`);
    const a = aim(pixel.x, pixel.y, v);
    assert.equal(a.picked.kind, expected, `at ${x}`);
    // What the aim says is what the rule answers for the ray it sends.
    assert.deepEqual(v.pick(a.ray), a.picked, `at ${x}`);
    if (expected === 'edge') {
      assert.equal(a.picked.id, 10);
      assert.ok(Math.abs(a.x - 100) < 0.5 && a.y === 50, JSON.stringify(a));
    } else {
      assert.deepEqual([a.x, a.y], [x, 50]);
    }
  }
  // On the edge already: the pointer's own ray.
  const on = aim(100.2, 50, v);
  assert.deepEqual([on.x, on.y, on.picked.id], [100.2, 50, 10]);
});

test('a hidden edge is never aimed at; the nearest edge in sight is, then the lower feature', () => {
  // Face 3 above face 1 hides face 1's edge along y = 0.5; face 2 beside it has its own.
  const faces = [square(1, 0), square(3, 5), square(2, 0, 1.05)];
  const hidden = edge(11, [0, 0.5, 0, 1, 0.5, 0], { faces: [1] });
  const seen = edge(12, [1.05, 0.5, 0, 2.05, 0.5, 0], { faces: [2] });
  const v = view(faces, [hidden, seen]);
  assert.deepEqual(aim(50, 52, v).picked, { kind: 'face', id: 3 });
  assert.deepEqual(aim(150, 53, v).picked, { kind: 'edge', id: 12 });

  // Two edges of one face within the aperture: the nearer on the screen,
  // then, as near, the lower feature.
  const cases = [
    { a: { feature: 0, number: 1 }, b: { feature: 0, number: 2 }, y: 46, wins: 21 },   // 2.25 px from b, 4 from a
    { a: { feature: 1, number: 1 }, b: { feature: 0, number: 9 }, y: 46.875, wins: 21 },  // as near: the lower feature
    { a: { feature: 0, number: 1 }, b: { feature: 1, number: 9 }, y: 46.875, wins: 20 },
  ];
  for (const c of cases) {
    const face = [square(1, 0)];
    const edges = [edge(20, [0, 0.5, 0, 1, 0.5, 0], { ...c.a, faces: [1] }), edge(21, [0, 0.4375, 0, 1, 0.4375, 0], { ...c.b, faces: [1] })];
    for (const order of [edges, [...edges].reverse()])
      assert.deepEqual(aim(50, c.y, view(face, order)).picked, { kind: 'edge', id: c.wins }, JSON.stringify(c));
  }
});

test('the drawn distance to a polyline: its segments, clamped at the ends; points behind the camera are left out', () => {
  const project = ([x, y, z]) => (z > 5 ? null : { x: 100 * x, y: 100 * y });
  const line = new Float32Array([0, 0, 0, 1, 0, 0, 1, 1, 0]);
  const d = nearestOnScreen(line, 150, 40, project);
  assert.equal(d.distance, 50);
  assert.deepEqual([d.x, d.y, Math.abs(d.nx), Math.abs(d.ny)], [100, 40, 1, 0]);
  assert.deepEqual(d.world.map((v) => Math.round(v * 1e6) / 1e6), [1, 0.4, 0]);
  assert.equal(nearestOnScreen(line, -30, -40, project).distance, 50);
  assert.equal(nearestOnScreen(new Float32Array([0, 0, 9, 1, 0, 9]), 0, 0, project), null);
});
