// The page's hover rule (host/workbench/page/src/pick.js) against the host's
// pick rule (modeler/VOKPrtView.h PickRay), on small meshes made by hand:
// the nearest triangle in front of the origin, then the nearest edge of that
// face within the tolerance, ties to the lower (feature, number).
//   node --test page-pick.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pickRay, distanceToPolyline, nearestHit } from '../../host/workbench/page/src/pick.js';

// A unit square at height z (two triangles), face `id`.
const square = (id, z, x0 = 0) => ({
  id,
  positions: new Float32Array([x0, 0, z, x0 + 1, 0, z, x0 + 1, 1, z, x0, 1, z]),
  indices: new Uint32Array([0, 1, 2, 0, 2, 3]),
});
const edge = (id, points, { feature = 0, number = id, tolerance = 0.05, faces = [] } = {}) =>
  ({ id, feature, number, tolerance, faces, points: new Float32Array(points) });
const down = [0, 0, -1];
const edgesOf = (edges) => (face) => edges.filter((e) => e.faces.includes(face));

test('the nearest triangle in front of the origin is the face; one behind it or beside it is never taken', () => {
  const faces = [square(1, 0), square(2, 5), square(3, 20)];
  // From z = 10 down: the square at 5 (the one at 20 is behind the origin).
  assert.deepEqual(pickRay([0.3, 0.4, 10], down, faces, () => []), { kind: 'face', id: 2 });
  // Looking up from z = 10: only the square at 20 is in front.
  assert.deepEqual(pickRay([0.3, 0.4, 10], [0, 0, 1], faces, () => []), { kind: 'face', id: 3 });
  // The direction need not be unit; a zero or infinite one picks nothing, nor does a miss.
  assert.deepEqual(pickRay([0.3, 0.4, 10], [0, 0, -7], faces, () => []), { kind: 'face', id: 2 });
  assert.equal(pickRay([0.3, 0.4, 10], [0, 0, 0], faces, () => []), null);
  assert.equal(pickRay([0.3, 0.4, 10], [0, 0, -Infinity], faces, () => []), null);
  assert.equal(pickRay([3, 3, 10], down, faces, () => []), null);
  // A face's bounding sphere only speeds the search: a wrong-looking far sphere still loses to a nearer hit.
  assert.equal(nearestHit([0.5, 0.5, 10], down, faces[0].positions, faces[0].indices), 10);
  assert.equal(nearestHit([0.5, 0.5, -1], down, faces[0].positions, faces[0].indices), Infinity);
});

test('an edge of the face hit, within its tolerance of the hit point, wins the face; the nearest of several', () => {
  const faces = [square(1, 0), square(2, 0, 1)];  // side by side, sharing x = 1
  const edges = [
    edge(10, [1, 0, 0, 1, 1, 0], { faces: [1, 2] }),   // the shared edge, x = 1
    edge(11, [0, 1, 0, 1, 1, 0], { faces: [1] }),      // y = 1 of face 1
    edge(12, [1.5, 0, 0, 1.5, 1, 0], { faces: [] }),   // bounds no face: never picked
  ];
  const at = (x, y) => pickRay([x, y, 3], down, faces, edgesOf(edges));
  assert.deepEqual(at(0.97, 0.5), { kind: 'edge', id: 10 });
  assert.deepEqual(at(0.5, 0.97), { kind: 'edge', id: 11 });
  assert.deepEqual(at(0.5, 0.9), { kind: 'face', id: 1 });    // 0.1 away: beyond the tolerance
  assert.deepEqual(at(0.97, 0.98), { kind: 'edge', id: 11 }); // both within: the nearer (0.02 against 0.03)
  assert.deepEqual(at(0.98, 0.97), { kind: 'edge', id: 10 });
  assert.deepEqual(at(1.5, 0.5), { kind: 'face', id: 2 });    // on edge 12, which bounds no face hit
  // Each edge's own tolerance: a wider one reaches further.
  edges[1].tolerance = 0.2;
  assert.deepEqual(at(0.5, 0.85), { kind: 'edge', id: 11 });
});

test('a hit as far from two edges takes the lower feature, then the lower number', () => {
  const faces = [square(1, 0)];
  const cases = [
    { a: { feature: 2, number: 1 }, b: { feature: 1, number: 9 }, wins: 21 },
    { a: { feature: 1, number: 3 }, b: { feature: 1, number: 4 }, wins: 20 },
    { a: { feature: 1, number: 4 }, b: { feature: 1, number: 3 }, wins: 21 },
  ];
  for (const c of cases) {
    // Two edges through the corner (1, 1): the hit on the diagonal is as far from both.
    const edges = [edge(20, [1, 0, 0, 1, 1, 0], { ...c.a, faces: [1] }), edge(21, [0, 1, 0, 1, 1, 0], { ...c.b, faces: [1] })];
    for (const order of [edges, [...edges].reverse()])
      assert.deepEqual(pickRay([0.98, 0.98, 3], down, faces, edgesOf(order)), { kind: 'edge', id: c.wins }, JSON.stringify(c));
  }
});

test('the distance to a polyline: its segments, clamped at the ends, and a lone point', () => {
  const line = new Float32Array([0, 0, 0, 2, 0, 0, 2, 2, 0]);
  assert.equal(distanceToPolyline(line, [1, 1, 0]), 1);
  assert.equal(distanceToPolyline(line, [-3, 4, 0]), 5);
  assert.equal(distanceToPolyline(line, [3, 1, 0]), 1);
  assert.equal(distanceToPolyline(new Float32Array([1, 1, 1]), [1, 1, 3]), 2);
  assert.equal(distanceToPolyline(new Float32Array([1, 1, 1, 1, 1, 1]), [1, 1, 4]), 3);
});

test('a ray on the edge two triangles share meets them, never passes between them', () => {
  // Exactly on the diagonal of the unit square: both triangles, at the same t.
  const sq = square(1, 0);
  const first = sq.indices.slice(0, 3), second = sq.indices.slice(3, 6);
  for (const at of [[0.5, 0.5], [0.25, 0.25], [0, 0], [1, 1]]) {
    assert.equal(nearestHit([...at, 2], down, sq.positions, first), 2, `${at}`);
    assert.equal(nearestHit([...at, 2], down, sq.positions, second), 2, `${at}`);
  }
  // A face of an offset box (its two triangles on a diagonal) above another:
  // rays through points of the diagonal, straight and slanted, meet the near
  // face at the distance to the point, never the far one.
  const x0 = 0.125, y0 = 0.375, x1 = x0 + 3.25, y1 = y0 + 7.125, z = 2.5;
  const near = {
    id: 1,
    positions: new Float32Array([x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z]),
    indices: new Uint32Array([0, 1, 2, 0, 2, 3]),
  };
  const far = { ...near, id: 2, positions: near.positions.map((c, i) => (i % 3 === 2 ? 0.625 : c)) };
  const directions = [[0, 0, -1], [0.3, 0.1, -0.8], [-0.2, 0.45, -0.9], [0.05, -0.3, -1.4]];
  for (const d of directions) {
    const len = Math.hypot(...d), u = d.map((c) => c / len);
    for (let step = 1; step < 200; step++) {
      const s = step / 200, distance = 5 + (step % 7);
      const on = [x0 + s * (x1 - x0), y0 + s * (y1 - y0), z];
      const origin = on.map((c, i) => c - u[i] * distance);
      assert.deepEqual(pickRay(origin, d, [near, far], () => []), { kind: 'face', id: 1 }, `${d} s ${s}`);
      const t = nearestHit(origin, u, near.positions, near.indices);
      assert.ok(Math.abs(t - distance) < 1e-9, `${d} s ${s}: t ${t}`);
    }
  }
});
