// What the tests and the benchmark read of the page (window.vokWorkbench):
// counters of what it received and drew, and ways to aim at a face. Only in
// the test bundle (app-test.js), which the tests serve in place of app.js;
// the shipped page holds none of it.
import * as THREE from 'three';
import { watch } from './watch.js';

export function installProbe(page) {
  const { viewer, navigation, connection } = page;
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
  // What the hover finds under a pixel (the host's pick rule on the page's mesh).
  probe.pathAt = (x, y) => viewer.pathOf(viewer.under(navigation.rayAt(x, y)));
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
