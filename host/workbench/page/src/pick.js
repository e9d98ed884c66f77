// The host's ray pick (modeler/VOKPrtView.h PickRay), run on the mesh the
// page was sent, so that the hover shows what a click there picks: the
// nearest triangle in front of the ray's origin (t > 0) gives the face; then,
// among the edges that bound that face, the nearest whose polyline passes
// within the edge's tolerance of the hit point wins the face, ties to the
// lower (feature, number). Plain arithmetic on typed arrays, no three.js:
// the tests run it in Node.

// The nearest t > 0 at which the ray (unit direction) meets a triangle of
// `positions`/`indices`, below `bestT`; Infinity when none. Watertight, as
// the host's: in a frame where the ray is the Z axis (vertices moved by
// -origin, the ray's largest component as Z, X and Y swapped when it is
// negative, then sheared), a triangle is hit when the edge functions
// q.x p.y - q.y p.x of its three edges (p, q) do not have mixed signs.
// Triangles sharing an edge get exactly opposite values for it, so a ray on
// the edge meets both (zero) or the one on its side, never neither.
export function nearestHit(origin, dir, positions, indices, bestT = Infinity) {
  const [ox, oy, oz] = origin;
  let kz = 2;
  for (let a = 0; a < 3; a++) if (Math.abs(dir[a]) > Math.abs(dir[kz])) kz = a;
  let kx = (kz + 1) % 3, ky = (kx + 1) % 3;
  if (dir[kz] < 0) [kx, ky] = [ky, kx];
  const sx = dir[kx] / dir[kz], sy = dir[ky] / dir[kz], sz = 1 / dir[kz];
  const m = [0, 0, 0], p = new Float64Array(9);
  // The vertex at `i`, moved and sheared, into p[at..at + 2] (z along the ray's axis).
  const shear = (i, at) => {
    m[0] = positions[i] - ox; m[1] = positions[i + 1] - oy; m[2] = positions[i + 2] - oz;
    p[at] = m[kx] - sx * m[kz]; p[at + 1] = m[ky] - sy * m[kz]; p[at + 2] = m[kz];
  };
  for (let k = 0; k + 2 < indices.length; k += 3) {
    shear(3 * indices[k], 0);
    shear(3 * indices[k + 1], 3);
    shear(3 * indices[k + 2], 6);
    const ax = p[0], ay = p[1], az = p[2], bx = p[3], by = p[4], bz = p[5], cx = p[6], cy = p[7], cz = p[8];
    const u = cx * by - cy * bx;  // edge (b, c)
    const v = ax * cy - ay * cx;  // edge (c, a)
    const w = bx * ay - by * ax;  // edge (a, b)
    if ((u < 0 || v < 0 || w < 0) && (u > 0 || v > 0 || w > 0)) continue;
    const det = u + v + w;
    if (det === 0) continue;
    const t = (u * sz * az + v * sz * bz + w * sz * cz) / det;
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
