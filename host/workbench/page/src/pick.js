// The host's ray pick (modeler/VOKPrtView.h PickRay), run on the mesh the
// page was sent, so that the hover shows what a click there picks: the
// nearest triangle in front of the ray's origin (t > 0) gives the face; then,
// among the edges that bound that face, the nearest whose polyline passes
// within the edge's tolerance of the hit point wins the face, ties to the
// lower (feature, number). Plain arithmetic on typed arrays, no three.js:
// the tests run it in Node.

// The nearest t > 0 at which the ray (unit direction) meets a triangle of
// `positions`/`indices`, below `bestT`; Infinity when none.
export function nearestHit(origin, dir, positions, indices, bestT = Infinity) {
  const [ox, oy, oz] = origin, [dx, dy, dz] = dir;
  for (let k = 0; k + 2 < indices.length; k += 3) {
    const a = 3 * indices[k], b = 3 * indices[k + 1], c = 3 * indices[k + 2];
    const v0x = positions[a], v0y = positions[a + 1], v0z = positions[a + 2];
    const e1x = positions[b] - v0x, e1y = positions[b + 1] - v0y, e1z = positions[b + 2] - v0z;
    const e2x = positions[c] - v0x, e2y = positions[c + 1] - v0y, e2z = positions[c + 2] - v0z;
    const px = dy * e2z - dz * e2y, py = dz * e2x - dx * e2z, pz = dx * e2y - dy * e2x;
    const det = e1x * px + e1y * py + e1z * pz;
    if (Math.abs(det) < 1e-300) continue;
    const id = 1 / det;
    const tx = ox - v0x, ty = oy - v0y, tz = oz - v0z;
    const u = (tx * px + ty * py + tz * pz) * id;
    if (u < 0 || u > 1) continue;
    const qx = ty * e1z - tz * e1y, qy = tz * e1x - tx * e1z, qz = tx * e1y - ty * e1x;
    const v = (dx * qx + dy * qy + dz * qz) * id;
    if (v < 0 || u + v > 1) continue;
    const t = (e2x * qx + e2y * qy + e2z * qz) * id;
    if (t > 0 && t < bestT) bestT = t;
  }
  return bestT;
}

// The distance from point p to a polyline (x y z per point).
export function distanceToPolyline(points, p) {
  let best = Infinity;
  for (let i = 0; i + 3 < points.length; i += 3) {
    const ax = points[i], ay = points[i + 1], az = points[i + 2];
    const abx = points[i + 3] - ax, aby = points[i + 4] - ay, abz = points[i + 5] - az;
    const len2 = abx * abx + aby * aby + abz * abz;
    let t = len2 > 0 ? ((p[0] - ax) * abx + (p[1] - ay) * aby + (p[2] - az) * abz) / len2 : 0;
    t = Math.min(1, Math.max(0, t));
    best = Math.min(best, Math.hypot(p[0] - (ax + abx * t), p[1] - (ay + aby * t), p[2] - (az + abz * t)));
  }
  if (points.length === 3) best = Math.hypot(p[0] - points[0], p[1] - points[1], p[2] - points[2]);
  return best;
}

// What the ray from `origin` along `direction` picks: { kind: 'face' | 'edge',
// id } or null. `faces`: { id, positions, indices, sphere: { center: [x, y,
// z], radius } }; `edgesOf(faceId)`: the edges that bound a face, each
// { id, feature, number, tolerance, points }.
export function pickRay(origin, direction, faces, edgesOf) {
  const front = frontFace(origin, direction, faces);
  if (!front) return null;
  const { face: best, point: hit } = front;
  let edge = null, edgeDistance = Infinity;
  for (const e of edgesOf(best.id)) {
    const d = distanceToPolyline(e.points, hit);
    if (d > e.tolerance) continue;
    if (!edge || d < edgeDistance ||
        (d === edgeDistance && (e.feature < edge.feature || (e.feature === edge.feature && e.number < edge.number)))) {
      edge = e;
      edgeDistance = d;
    }
  }
  return edge ? { kind: 'edge', id: edge.id } : { kind: 'face', id: best.id };
}

// The face the ray meets first (t > 0) and the point where it does:
// { face, point: [x, y, z] }, or null when it meets none (or the ray is not
// a ray: a zero or non-finite direction, a non-finite origin).
export function frontFace(origin, direction, faces) {
  const len = Math.hypot(direction[0], direction[1], direction[2]);
  if (!(len > 0) || !Number.isFinite(len) || !origin.every(Number.isFinite)) return null;
  const dir = direction.map((v) => v / len);
  let bestT = Infinity, best = null;
  for (const face of faces) {
    if (!missesSphere(origin, dir, face.sphere, bestT)) {
      const t = nearestHit(origin, dir, face.positions, face.indices, bestT);
      if (t < bestT) { bestT = t; best = face; }
    }
  }
  if (!best) return null;
  return { face: best, point: [origin[0] + dir[0] * bestT, origin[1] + dir[1] * bestT, origin[2] + dir[2] * bestT] };
}

// Whether the ray cannot meet the sphere before `bestT` (a shortcut only: a
// sphere that is not known is never missed).
function missesSphere(origin, dir, sphere, bestT) {
  if (!sphere) return false;
  const cx = sphere.center[0] - origin[0], cy = sphere.center[1] - origin[1], cz = sphere.center[2] - origin[2];
  const along = cx * dir[0] + cy * dir[1] + cz * dir[2];
  const r = sphere.radius * (1 + 1e-6) + 1e-9;
  const c2 = cx * cx + cy * cy + cz * cz;
  if (along < -r) return true;                      // wholly behind the origin
  if (c2 - along * along > r * r) return true;      // the ray's line passes by
  return along - r > bestT;                         // wholly beyond the best hit
}
