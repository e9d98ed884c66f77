// The pick aperture: an edge drawn within `pickAperture` pixels of the
// pointer is what a click there picks, as in any CAD view, although the
// host's ray pick takes an edge only within a small tolerance in the model
// (a thousandth of the part's diagonal, often below a pixel).
//
// The page does not send a wider tolerance: it aims. Among the edges drawn
// within the aperture, nearest first, it looks for a ray through a point of
// the edge's drawn line (or a fraction of the host's tolerance beside it)
// that the host's pick rule, run here on the page's mesh (pick.js), answers
// with that edge; the click sends that ray. An edge hidden behind a face
// is never aimed at: the ray through it meets the face first. Hover and
// click both take the aimed ray, so the hover shows what the host picks.

// The aperture's radius, in CSS pixels.
export const pickAperture = 5;

// Edges tried at most, nearest first, before the pointer's own ray is kept.
const maxCandidates = 16;

// `project(point)` -> { x, y } in client pixels, or null behind the camera;
// `rayAt(x, y)` -> { origin, direction }; `pick(ray)` -> { kind, id } or
// null (the host's rule); `edges`: iterable of { id, feature, number,
// tolerance, points, sphere (optional: { center, radius }, mm) };
// `pixelsPerMm(point, distance)`: the screen size of a millimetre at a point
// (or at a distance from the camera). Returns { x, y, ray, picked }: the
// point (client pixels, fractional) whose ray a click sends, that ray, and
// what it picks.
export function aim(x, y, { project, rayAt, pick, edges, pixelsPerMm, cameraAt }) {
  const own = rayAt(x, y);
  const picked = pick(own);
  const plain = { x, y, ray: own, picked };
  if (picked && picked.kind === 'edge') return plain;

  const near = [];
  for (const e of edges) {
    if (e.sphere && cameraAt && farFrom(e.sphere, x, y, project, pixelsPerMm, cameraAt)) continue;
    const d = nearestOnScreen(e.points, x, y, project);
    if (d && d.distance <= pickAperture) near.push({ edge: e, ...d });
  }
  near.sort((a, b) => a.distance - b.distance || a.edge.feature - b.edge.feature || a.edge.number - b.edge.number);
  for (const c of near.slice(0, maxCandidates)) {
    // Beside the drawn line on either side, by less than the host's
    // tolerance, then the line itself: a ray exactly on the line runs on the
    // boundary of its faces' triangles, where the page's single-precision
    // mesh and the host's may decide differently (a silhouette edge's own
    // ray may graze its face or miss it).
    const step = Math.min(0.35, 0.4 * c.edge.tolerance * pixelsPerMm(c.world));
    for (const k of [1, -1, 0]) {
      const px = c.x + k * step * c.nx, py = c.y + k * step * c.ny;
      const ray = rayAt(px, py);
      const p = pick(ray);
      if (p && p.kind === 'edge' && p.id === c.edge.id) return { x: px, y: py, ray, picked: p };
    }
  }
  return plain;
}

// Whether an edge's bounding sphere is drawn wholly beyond the aperture
// from (x, y): a shortcut only (a sphere around the camera is never far).
function farFrom(sphere, x, y, project, pixelsPerMm, cameraAt) {
  const c = sphere.center;
  const distance = Math.hypot(c[0] - cameraAt[0], c[1] - cameraAt[1], c[2] - cameraAt[2]) - sphere.radius;
  if (!(distance > 0)) return false;
  const s = project(c);
  if (!s) return false;
  // 1.5: room for the perspective's stretch away from the view's axis.
  return Math.hypot(s.x - x, s.y - y) > 1.5 * sphere.radius * pixelsPerMm(null, distance) + pickAperture + 1;
}

// The point of a polyline (x y z per point) drawn nearest to (x, y):
// { distance, x, y, nx, ny (the unit normal of its drawn segment), world:
// [x, y, z] }, or null when no part of it is in front of the camera.
export function nearestOnScreen(points, x, y, project) {
  let best = null;
  let prev = null, prevWorld = null;
  const consider = (a, b, wa, wb) => {
    const abx = b.x - a.x, aby = b.y - a.y;
    const len2 = abx * abx + aby * aby;
    let t = len2 > 0 ? ((x - a.x) * abx + (y - a.y) * aby) / len2 : 0;
    t = Math.min(1, Math.max(0, t));
    const qx = a.x + abx * t, qy = a.y + aby * t;
    const distance = Math.hypot(x - qx, y - qy);
    if (best && distance >= best.distance) return;
    const len = Math.sqrt(len2);
    best = { distance, x: qx, y: qy, nx: len > 0 ? -aby / len : 0, ny: len > 0 ? abx / len : 0,
      world: [wa[0] + (wb[0] - wa[0]) * t, wa[1] + (wb[1] - wa[1]) * t, wa[2] + (wb[2] - wa[2]) * t] };
  };
  for (let i = 0; i + 2 < points.length; i += 3) {
    const world = [points[i], points[i + 1], points[i + 2]];
    const s = project(world);
    if (s && prev) consider(prev, s, prevWorld, world);
    else if (s && points.length === 3) consider(s, s, world, world);
    prev = s;
    prevWorld = world;
  }
  return best;
}
