// The workbench page: the document drawn from the host's mesh frames
// (viewer), moved around (navigation), the panels (agents, tree, verdicts,
// facts, output, diagrams), and the protocol that joins them to the host.
// The host does every pick; the page's hover applies the same rule to the
// same mesh (pick.js), so that it shows what a click there picks. Within the
// pick aperture (aperture.js) an edge is aimed at: hover and click take the
// ray through it.
import { Viewer } from './viewer.js';
import { Navigation } from './navigation.js';
import { Connection, op } from './protocol.js';
import { Panels } from './panels.js';
import { aim } from './aperture.js';
import { installHelp } from './help.js';

// Starts the page; returns its parts (the test probe reads them).
export function start() {
  const token = new URLSearchParams(location.search).get('token') || '';
  const viewer = new Viewer(document.getElementById('view'));
  const navigation = new Navigation(viewer.camera, viewer.element, () => viewer.requestRender(),
    (ray) => viewer.hitPoint(ray));
  let connection = null;
  const panels = new Panels(token, (m) => connection.send(m));
  connection = new Connection(token, {
    open: () => panels.connection(true),
    close: () => panels.connection(false),
    frame: (f) => viewer.apply(f),
    state: (m) => panels.state(m),
    tree: (m) => panels.showTree(m.tree),
    faces: (m) => viewer.restate(m.changes || []),
    result: (m) => panels.result(m),
    facts: (m) => panels.facts(m),
    error: (m) => panels.error(m),
  });

  let fitted = false;
  viewer.onComplete = () => {
    if (!fitted) { fitted = true; navigation.fit(viewer.bounds()); }
  };
  // The diagrams load once the first whole view is drawn.
  viewer.onRendered = () => { if (viewer.complete) panels.loadDiagrams(); };
  panels.onVerdict = (value, picked) => viewer.highlight(value, picked);
  const fit = () => navigation.fit(viewer.bounds());
  document.getElementById('fit').onclick = fit;

  // What a click at a pixel sends and picks: { x, y, ray, picked }.
  const aimAt = (clientX, clientY) => aim(clientX, clientY, {
    project: navigation.projector(),
    rayAt: (x, y) => navigation.rayAt(x, y),
    pick: (ray) => viewer.under(ray),
    edges: viewer.edges.values(),
    pixelsPerMm: (p, d) => navigation.pixelsPerMm(p, d),
    cameraAt: navigation.camera.position.toArray(),
  });
  // The hover follows the pointer once per frame at most.
  let pointer = null;
  viewer.element.addEventListener('pointermove', (e) => {
    const queued = pointer !== null;
    pointer = { x: e.clientX, y: e.clientY };
    if (queued) return;
    requestAnimationFrame(() => {
      if (pointer) viewer.hover(aimAt(pointer.x, pointer.y).picked);
      pointer = null;
    });
  });
  viewer.element.addEventListener('pointerleave', () => { pointer = null; viewer.hover(null); });
  // A click picks with the selected agent; shift-clicks build a list valuation.
  const listRays = [];
  const page = {
    viewer, navigation, connection, panels, aimAt,
    // Sends the pick of the ray a click at a pixel sends (aimed at an edge
    // within the aperture).
    pickAt(clientX, clientY, list = false) {
      const agent = panels.agent();
      if (!agent) return panels.status('no agent to pick with: make one', '');
      const r = aimAt(clientX, clientY).ray;
      const ray = [...r.origin, ...r.direction];
      if (!list) {
        listRays.length = 0;
        return panels.send({ op: op.pick, agent, ray });
      }
      listRays.push(ray);
      return panels.send({ op: op.selectList, agent, rays: listRays.slice() });
    },
  };
  navigation.onClick((e) => { if (e.button === 0) page.pickAt(e.clientX, e.clientY, e.shiftKey); });
  installHelp({ fit });

  viewer.resize();
  connection.connect();
  return page;
}
