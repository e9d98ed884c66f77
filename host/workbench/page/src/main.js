// The workbench page: the document drawn from the host's mesh frames
// (viewer), moved around (navigation), the panels (agents, tree, verdicts,
// facts, output, diagrams), and the protocol that joins them to the host.
// The host does every pick; the page's hover applies the same rule to the
// same mesh (pick.js), so that it shows what a click there picks.
import { Viewer } from './viewer.js';
import { Navigation } from './navigation.js';
import { Connection, op } from './protocol.js';
import { Panels } from './panels.js';

// Starts the page; returns its parts (the test probe reads them).
export function start() {
  const token = new URLSearchParams(location.search).get('token') || '';
  const viewer = new Viewer(document.getElementById('view'));
  const navigation = new Navigation(viewer.camera, viewer.element, () => viewer.requestRender());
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
  document.getElementById('fit').onclick = () => navigation.fit(viewer.bounds());

  viewer.element.addEventListener('pointermove', (e) => viewer.hover(viewer.under(navigation.rayAt(e.clientX, e.clientY))));
  viewer.element.addEventListener('pointerleave', () => viewer.hover(null));
  // A click picks with the selected agent; shift-clicks build a list valuation.
  const listRays = [];
  const page = {
    viewer, navigation, connection, panels,
    // Sends the pick of the ray through a pixel, as a click there does.
    pickAt(clientX, clientY, list = false) {
      const agent = panels.agent();
      if (!agent) return panels.status('no agent to pick with: make one', '');
      const r = navigation.rayAt(clientX, clientY);
      const ray = [...r.origin, ...r.direction];
      if (!list) {
        listRays.length = 0;
        return panels.send({ op: op.pick, agent, ray });
      }
      listRays.push(ray);
      return panels.send({ op: op.selectList, agent, rays: listRays.slice() });
    },
  };
  navigation.onClick((e) => page.pickAt(e.clientX, e.clientY, e.shiftKey));

  viewer.resize();
  connection.connect();
  return page;
}
