// What the tests and the benchmark read of the page (window.vokWorkbench):
// counters of what it received and drew, and ways to aim at a face. Only in
// the test bundle (app-test.js), which the tests serve in place of app.js;
// the shipped page holds none of it.
import * as THREE from 'three';
import { watch } from './watch.js';
import { pickAperture, nearestOnScreen } from './aperture.js';

export function installProbe(page) {
  const { viewer, navigation, connection, panels } = page;
  const probe = {
    firstFrame: null, frames: 0, lastClick: null, clickToVerdict: null, results: 0, bytesReceived: 0, meshBytes: 0,
    facesReceived: 0, views: 0, diagramRendered: 0, lastResult: null,
    get connected() { return connection.open; },
    get faces() { return viewer.faces.size; },
    get edges() { return viewer.edges.size; },
    get highlighted() { return [...viewer.highlighted]; },
  };
  watch('rendered', ({ complete }) => {
    probe.frames++;
    if (probe.firstFrame === null && complete) probe.firstFrame = performance.now();
  });
  watch('received', ({ bytes, binary }) => {
    probe.bytesReceived += bytes;
    if (binary) probe.meshBytes += bytes;
  });
  watch('faces-received', (n) => { probe.facesReceived += n; });
  watch('view-complete', () => { probe.views++; });
  watch('pick-sent', () => { probe.lastClick = performance.now(); });
  watch('verdict', () => {
    if (probe.lastClick !== null) { probe.clickToVerdict = performance.now() - probe.lastClick; probe.lastClick = null; }
  });
  watch('result', (m) => { probe.results++; probe.lastResult = m; });
  watch('diagram', () => { probe.diagramRendered++; });

  const faceByPath = (path) => [...viewer.faces.values()].find((f) => f.path === path);
  // A face's centre on the screen, in client pixels: the centre of its
  // largest triangle, inside the face, unlike a centroid of a ring.
  probe.screenPointOf = (path) => {
    const f = faceByPath(path);
    if (!f) return null;
    const p = f.positions, idx = f.indices;
    let best = -1, point = null;
    const a = new THREE.Vector3(), b = new THREE.Vector3(), c = new THREE.Vector3();
    for (let t = 0; t + 2 < idx.length; t += 3) {
      a.fromArray(p, 3 * idx[t]); b.fromArray(p, 3 * idx[t + 1]); c.fromArray(p, 3 * idx[t + 2]);
      const area = new THREE.Vector3().crossVectors(b.clone().sub(a), c.clone().sub(a)).length();
      if (area > best) { best = area; point = a.clone().add(b).add(c).divideScalar(3); }
    }
    return navigation.toScreen(point.toArray());
  };
  // The middle point of an edge's polyline on the screen.
  probe.screenPointOfEdge = (path) => {
    const e = [...viewer.edges.values()].find((x) => x.path === path);
    if (!e) return null;
    const k = 3 * Math.floor(e.points.length / 6);
    return navigation.toScreen([e.points[k], e.points[k + 1], e.points[k + 2]]);
  };
  probe.edgePaths = () => [...viewer.edges.values()].map((e) => e.path);
  probe.send = (message) => connection.send(message);
  // A pick through a pixel as a click makes it, without the pointer's events
  // (and the hover's redraw): what the host and the page take for a verdict.
  probe.pickAt = (x, y) => page.pickAt(x, y);
  // What the hover shows at a pixel: the host's pick rule on the page's
  // mesh for the ray a click there sends (aimed at an edge in the aperture).
  probe.pathAt = (x, y) => viewer.pathOf(page.aimAt(x, y).picked);
  // What the host's rule answers for the pixel's own ray (no aperture).
  probe.rayPathAt = (x, y) => viewer.pathOf(viewer.under(navigation.rayAt(x, y)));
  // What the hover shows now (the pointer's events drove it).
  probe.hoveredPath = () => viewer.pathOf(viewer.hovered);
  probe.aperture = pickAperture;
  // A drawn point of an edge (`world`: the middle of its polyline's middle
  // segment) and the unit normal of its drawn line there, in client pixels.
  probe.edgeOnScreen = (path) => {
    const e = [...viewer.edges.values()].find((x) => x.path === path);
    if (!e || e.points.length < 6) return null;
    // The middle of the polyline's middle segment: away from its vertices.
    const m = 3 * Math.floor(e.points.length / 6), p = e.points;
    const a = [p[m - 3], p[m - 2], p[m - 1]], b = [p[m], p[m + 1], p[m + 2]];
    const world = a.map((v, i) => (v + b[i]) / 2);
    const sa = navigation.toScreen(a), sb = navigation.toScreen(b), s = navigation.toScreen(world);
    const len = Math.hypot(sb.x - sa.x, sb.y - sa.y);
    return len > 0 ? { x: s.x, y: s.y, nx: -(sb.y - sa.y) / len, ny: (sb.x - sa.x) / len, world } : null;
  };
  // The drawn distance, in pixels, from a pixel to the nearest edge other
  // than `path` that is not hidden there (the part's point under its
  // nearest drawn point lies within half a millimetre of it, or there is
  // none: no face lies well in front of it).
  probe.otherEdgeDistance = (path, x, y) => {
    const project = navigation.projector();
    let best = Infinity;
    for (const e of viewer.edges.values()) {
      if (e.path === path) continue;
      const d = nearestOnScreen(e.points, x, y, project);
      if (!d || d.distance >= best) continue;
      const seen = viewer.hitPoint(navigation.rayAt(d.x, d.y));
      if (!seen || Math.hypot(...seen.map((v, i) => v - d.world[i])) < 0.5) best = d.distance;
    }
    return best;
  };
  // The point of the parts under a pixel, and where it is drawn now.
  probe.pointAt = (x, y) => viewer.hitPoint(navigation.rayAt(x, y));
  probe.toScreen = (point) => navigation.toScreen(point);
  probe.cameraDistance = () => navigation.camera.position.distanceTo(navigation.controls.target);
  probe.tree = () => panels.tree;
  probe.bounds = () => {
    const b = viewer.bounds();
    return b.isEmpty() ? null : { min: b.min.toArray(), max: b.max.toArray() };
  };
  probe.canvasCentre = () => {
    const r = viewer.element.getBoundingClientRect();
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
  };
  probe.faceIds = () => Object.fromEntries([...viewer.faces.values()].map((f) => [f.path, f.id]));
  probe.facePaths = () => [...viewer.faces.values()].map((f) => f.path);
  window.vokWorkbench = probe;
}
