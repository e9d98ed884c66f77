// The workbench page: the document drawn with three.js from the host's mesh
// frames, the agents and the feature tree, the verdict of each pick, and the
// sequence diagram of each action. The host does every pick; the page only
// computes the hover highlight, on the same mesh.
import * as THREE from 'three';
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';

const token = new URLSearchParams(location.search).get('token') || '';
const $ = (id) => document.getElementById(id);

// What tests and the benchmark read.
const probe = (window.vokWorkbench = {
  connected: false, firstFrame: null, frames: 0, faces: 0, edges: 0,
  lastClick: null, clickToVerdict: null, results: 0, bytesReceived: 0, meshBytes: 0, facesReceived: 0,
  views: 0, diagramRendered: 0,
});

// --- The view -----------------------------------------------------------------------
const view = $('view');
const renderer = new THREE.WebGLRenderer({ antialias: false });
renderer.setPixelRatio(1);
renderer.setClearColor(0xf7f8fa);
view.appendChild(renderer.domElement);
const scene = new THREE.Scene();
const camera = new THREE.PerspectiveCamera(35, 1, 0.1, 1e6);
camera.position.set(1, -1.4, 1);
camera.up.set(0, 0, 1);
scene.add(new THREE.HemisphereLight(0xffffff, 0x667080, 1.6));
const sun = new THREE.DirectionalLight(0xffffff, 1.4);
scene.add(sun);
const controls = new OrbitControls(camera, renderer.domElement);
controls.enableDamping = false;
controls.addEventListener('change', () => requestRender());

const palette = [0x7f9cc9, 0xc9a27f, 0x8fc98a, 0xc98ab8, 0x8ac4c9, 0xc9c08a, 0xa88ac9, 0xc98a8a];
const featureMaterials = new Map();
function faceMaterial(featureIndex, state) {
  const key = featureIndex + ':' + state;
  if (!featureMaterials.has(key)) {
    const colour = state === 2 ? 0xd84a3a : palette[featureIndex % palette.length];
    featureMaterials.set(key, new THREE.MeshStandardMaterial({
      color: colour, roughness: 0.7, metalness: 0.05, side: THREE.DoubleSide,
      transparent: state === 1, opacity: state === 1 ? 0.55 : 1,
      polygonOffset: true, polygonOffsetFactor: 1, polygonOffsetUnits: 1,
    }));
  }
  return featureMaterials.get(key);
}
const hoverMaterial = new THREE.MeshStandardMaterial({ color: 0xffd54a, roughness: 0.6, side: THREE.DoubleSide,
  polygonOffset: true, polygonOffsetFactor: 1, polygonOffsetUnits: 1 });
const valueMaterial = new THREE.MeshStandardMaterial({ color: 0x2e7d32, roughness: 0.6, side: THREE.DoubleSide,
  polygonOffset: true, polygonOffsetFactor: 1, polygonOffsetUnits: 1 });
const edgeMaterial = new THREE.LineBasicMaterial({ color: 0x2a3140 });
const edgeHoverMaterial = new THREE.LineBasicMaterial({ color: 0xff8f00 });
const outlineMaterial = new THREE.LineBasicMaterial({ color: 0xd81b60, depthTest: false });

const faces = new Map();  // id -> { path, state, feature, mesh }
const edges = new Map();  // id -> { path, line }
const group = new THREE.Group();
scene.add(group);
let outline = null;
let highlighted = new Set();  // face paths of the accepted value
let hovered = null;

function resize() {
  const w = Math.max(1, view.clientWidth), h = Math.max(1, view.clientHeight);
  renderer.setSize(w, h, false);
  camera.aspect = w / h;
  camera.updateProjectionMatrix();
  requestRender();
}
new ResizeObserver(resize).observe(view);

let renderQueued = false;
function requestRender() {
  if (renderQueued) return;
  renderQueued = true;
  requestAnimationFrame(() => {
    renderQueued = false;
    sun.position.copy(camera.position);
    renderer.render(scene, camera);
    probe.frames++;
    if (probe.firstFrame === null && meshComplete) {
      probe.firstFrame = performance.now();
      loadDiagrams();
    }
  });
}

function fit() {
  const box = new THREE.Box3().setFromObject(group);
  if (box.isEmpty()) return;
  const sphere = box.getBoundingSphere(new THREE.Sphere());
  const distance = sphere.radius / Math.sin(THREE.MathUtils.degToRad(camera.fov / 2)) * 1.1;
  const dir = new THREE.Vector3(1, -1.4, 1).normalize();
  camera.position.copy(sphere.center).addScaledVector(dir, distance);
  camera.near = distance / 100;
  camera.far = distance * 100;
  camera.updateProjectionMatrix();
  controls.target.copy(sphere.center);
  controls.update();
  requestRender();
}
$('fit').onclick = fit;

function paint(face) {
  let m = faceMaterial(face.feature, face.state);
  if (highlighted.has(face.path)) m = valueMaterial;
  if (hovered && hovered.kind === 'face' && hovered.id === face.id) m = hoverMaterial;
  face.mesh.material = m;
}

// --- Mesh frames (docs/workbench-protocol.md) -------------------------------------------
let meshComplete = false;
let fitted = false;
const decoder = new TextDecoder();
function readFrame(buffer) {
  const dv = new DataView(buffer);
  let at = 0;
  const u32 = () => { const v = dv.getUint32(at, true); at += 4; return v; };
  const text = () => {
    const n = u32();
    const s = decoder.decode(new Uint8Array(buffer, at, n));
    at += (n + 3) & ~3;
    return s;
  };
  const floats = (n) => { const a = new Float32Array(buffer.slice(at, at + 4 * n)); at += 4 * n; return a; };
  const ints = (n) => { const a = new Uint32Array(buffer.slice(at, at + 4 * n)); at += 4 * n; return a; };
  if (u32() !== 0x4d4b4f56 || u32() !== 1) throw new Error('not a mesh frame');
  const kind = u32(), count = u32();
  if (kind === 1) {  // reset
    for (const f of faces.values()) { group.remove(f.mesh); f.mesh.geometry.dispose(); }
    for (const e of edges.values()) { group.remove(e.line); e.line.geometry.dispose(); }
    faces.clear(); edges.clear(); meshComplete = false;
  } else if (kind === 2) {  // faces
    probe.facesReceived += count;
    for (let i = 0; i < count; i++) {
      const id = u32(), state = u32(), feature = u32(), path = text();
      const vc = u32(), tc = u32();
      const geometry = new THREE.BufferGeometry();
      geometry.setAttribute('position', new THREE.BufferAttribute(floats(3 * vc), 3));
      geometry.setAttribute('normal', new THREE.BufferAttribute(floats(3 * vc), 3));
      geometry.setIndex(new THREE.BufferAttribute(ints(3 * tc), 1));
      geometry.computeBoundingSphere();
      const old = faces.get(id);
      if (old) { group.remove(old.mesh); old.mesh.geometry.dispose(); }
      const face = { id, path, state, feature, mesh: new THREE.Mesh(geometry) };
      face.mesh.userData = { kind: 'face', id };
      paint(face);
      faces.set(id, face);
      group.add(face.mesh);
    }
  } else if (kind === 3) {  // edges
    for (let i = 0; i < count; i++) {
      const id = u32(), path = text(), pc = u32();
      const geometry = new THREE.BufferGeometry();
      geometry.setAttribute('position', new THREE.BufferAttribute(floats(3 * pc), 3));
      const old = edges.get(id);
      if (old) { group.remove(old.line); old.line.geometry.dispose(); }
      const line = new THREE.Line(geometry, edgeMaterial);
      line.userData = { kind: 'edge', id };
      edges.set(id, { id, path, line });
      group.add(line);
    }
  } else if (kind === 4) {  // removed
    for (let i = 0; i < count; i++) {
      const id = u32();
      const f = faces.get(id);
      if (f) { group.remove(f.mesh); f.mesh.geometry.dispose(); faces.delete(id); }
      const e = edges.get(id);
      if (e) { group.remove(e.line); e.line.geometry.dispose(); edges.delete(id); }
    }
  } else if (kind === 5) {  // the end of a full view or of a change
    meshComplete = true;
    probe.views++;
    if (!fitted) { fitted = true; fit(); }
  }
  probe.faces = faces.size;
  probe.edges = edges.size;
  requestRender();
}

// Faces whose shape stayed but whose state or name changed (an update made
// their feature stale or failed): no geometry is sent again for them.
function restate(changes) {
  for (const c of changes) {
    const f = faces.get(c.id);
    if (!f) continue;
    f.state = c.state;
    f.path = c.path;
    f.feature = c.feature;
    paint(f);
  }
  requestRender();
}

// --- Hover and click ---------------------------------------------------------------------
const raycaster = new THREE.Raycaster();
function rayAt(event) {
  const r = renderer.domElement.getBoundingClientRect();
  const ndc = new THREE.Vector2(((event.clientX - r.left) / r.width) * 2 - 1, -((event.clientY - r.top) / r.height) * 2 + 1);
  raycaster.setFromCamera(ndc, camera);
  raycaster.params.Line.threshold = camera.position.distanceTo(controls.target) / 300;
  return raycaster.ray;
}
function under(event) {
  rayAt(event);
  const hits = raycaster.intersectObjects(group.children, false);
  if (!hits.length) return null;
  // An edge within the threshold of the nearest face wins: edges lie on faces.
  const face = hits.find((h) => h.object.userData.kind === 'face');
  const edge = hits.find((h) => h.object.userData.kind === 'edge' && (!face || h.distance <= face.distance * 1.001));
  return (edge || face).object.userData;
}
renderer.domElement.addEventListener('pointermove', (event) => {
  const h = under(event);
  const same = h && hovered && h.kind === hovered.kind && h.id === hovered.id;
  if (same || (!h && !hovered)) return;
  const before = hovered;
  hovered = h;
  for (const x of [before, hovered]) {
    if (!x) continue;
    if (x.kind === 'face' && faces.has(x.id)) paint(faces.get(x.id));
    if (x.kind === 'edge' && edges.has(x.id)) edges.get(x.id).line.material = x === hovered ? edgeHoverMaterial : edgeMaterial;
  }
  renderer.domElement.title = hovered ? (hovered.kind === 'face' ? faces.get(hovered.id)?.path : edges.get(hovered.id)?.path) || '' : '';
  requestRender();
});
renderer.domElement.addEventListener('pointerleave', () => {
  if (!hovered) return;
  const before = hovered;
  hovered = null;
  if (before.kind === 'face' && faces.has(before.id)) paint(faces.get(before.id));
  if (before.kind === 'edge' && edges.has(before.id)) edges.get(before.id).line.material = edgeMaterial;
  requestRender();
});
let down = null;
const listRays = [];
renderer.domElement.addEventListener('pointerdown', (e) => { down = { x: e.clientX, y: e.clientY }; });
renderer.domElement.addEventListener('pointerup', (event) => {
  if (!down || Math.hypot(event.clientX - down.x, event.clientY - down.y) > 4) return;  // a drag orbits
  down = null;
  const agent = $('agents').value;
  if (!agent) return setStatus('no agent to pick with: make one', '');
  const r = rayAt(event);
  const ray = [r.origin.x, r.origin.y, r.origin.z, r.direction.x, r.direction.y, r.direction.z];
  probe.lastClick = performance.now();
  if (event.shiftKey) {
    listRays.push(ray);
    send({ op: 'select-list', agent, rays: listRays.slice() });
  } else {
    listRays.length = 0;
    send({ op: 'pick', agent, ray });
  }
});

// --- The host ---------------------------------------------------------------------------
let socket = null;
let nextId = 1;
function send(message) {
  if (!socket || socket.readyState !== WebSocket.OPEN) return setStatus('disconnected', 'refused');
  message.id = nextId++;
  socket.send(JSON.stringify(message));
}

function setStatus(text, cls) {
  const s = $('status');
  s.textContent = text;
  s.className = cls || '';
}

function connect() {
  socket = new WebSocket(`ws://${location.host}/ws?token=${encodeURIComponent(token)}`);
  socket.binaryType = 'arraybuffer';
  socket.onopen = () => {
    probe.connected = true;
    $('connection').textContent = 'connected';
    $('connection').className = '';
  };
  socket.onclose = () => {
    probe.connected = false;
    $('connection').textContent = 'disconnected';
    $('connection').className = 'down';
  };
  socket.onmessage = (event) => {
    if (typeof event.data !== 'string') {
      probe.bytesReceived += event.data.byteLength;
      probe.meshBytes += event.data.byteLength;
      readFrame(event.data);
      return;
    }
    probe.bytesReceived += event.data.length;
    const m = JSON.parse(event.data);
    if (m.type === 'state') showState(m);
    else if (m.type === 'tree') showTree(m.tree);
    else if (m.type === 'faces') restate(m.changes || []);
    else if (m.type === 'result') showResult(m);
    else if (m.type === 'facts') showFacts(m.facts || [], m.error);
    else if (m.type === 'error' || m.error) setStatus(`${m.error}${m.message ? ': ' + m.message : ''}`, 'refused');
  };
}

function showState(m) {
  const select = $('agents');
  const keep = select.value;
  const names = (m.agents || []).map((a) => a.name);
  select.replaceChildren(...(m.agents || []).map((a) => new Option(`${a.name} (${a.kind})`, a.name)));
  // The agent made last is selected: when agents were made (here or in
  // another tab), or the one chosen is gone; else the user's choice stays.
  const made = names.some((n) => !knownAgents.has(n));
  select.value = !made && names.includes(keep) ? keep : names[names.length - 1] || '';
  knownAgents = new Set(names);
  if (m.factories) $('factories').replaceChildren(...m.factories.map((f) => new Option(f, f)));
  if (m.tree) showTree(m.tree);
}
let knownAgents = new Set();

let selectedFeature = null;
function showTree(tree) {
  const root = $('tree');
  root.replaceChildren();
  for (const part of tree || []) {
    const p = document.createElement('div');
    p.textContent = part.name;
    const bodies = document.createElement('ul');
    for (const body of part.bodies || []) {
      const b = document.createElement('li');
      b.textContent = body.name;
      const features = document.createElement('ul');
      for (const f of body.features || []) {
        const li = document.createElement('li');
        const path = `${part.name}/${body.name}/${f.name}`;
        const label = document.createElement('div');
        label.className = 'feature' + (selectedFeature === path ? ' selected' : '');
        label.dataset.path = path;
        label.innerHTML = '';
        label.append(`${f.name} `, Object.assign(document.createElement('span'), {
          className: 'state-' + f.state, textContent: `${f.kind || ''} ${f.state}` }));
        label.onclick = () => {
          selectedFeature = path;
          send({ op: 'describe', path });
          showTree(tree);
        };
        li.append(label);
        if (selectedFeature === path) {
          for (const prm of f.parameters || []) {
            const row = document.createElement('div');
            row.className = 'param';
            const input = Object.assign(document.createElement('input'), { value: prm.value, ariaLabel: `${path} ${prm.name}` });
            input.dataset.parameter = prm.name;
            const apply = Object.assign(document.createElement('button'), { textContent: 'Set' });
            apply.onclick = () => {
              const v = Number(input.value);
              send({ op: 'set', feature: path, parameter: prm.name, value: Number.isFinite(v) && input.value.trim() !== '' ? v : input.value });
            };
            row.append(`${prm.name}`, input, apply);
            li.append(row);
          }
        }
        features.append(li);
      }
      b.append(features);
      bodies.append(b);
    }
    p.append(bodies);
    root.append(p);
  }
}

function showFacts(facts, error) {
  $('facts').textContent = facts.length ? facts.join('\n') : error || '';
}

function showResult(m) {
  probe.results++;
  $('output').textContent = m.output + $('output').textContent.slice(0, 20000);
  if (m.picked !== undefined || m.verdict) {
    const v = m.verdict;
    let text = m.picked ? `picked ${m.picked}\n` : '';
    if (!m.ok) text += `failed: ${m.error}`;
    else if (v) text += `${v.accepted ? 'accepted' : 'refused'}; error ${v.agentError}; context ${v.context}; featurized ${v.featurized}` +
      (v.value ? `\nvalue ${v.value}` : '');
    setStatus(text, m.ok && v ? (v.accepted ? 'accepted' : 'refused') : 'refused');
    if (probe.lastClick !== null) { probe.clickToVerdict = performance.now() - probe.lastClick; probe.lastClick = null; }
    showFacts(m.facts || [], '');
    highlight(m.ok && v && v.accepted ? v.value : '', m.picked || '');
  } else {
    setStatus(`${m.line}: ${m.ok ? 'done' : m.error}`, m.ok ? '' : 'refused');
  }
  if (m.sequence) showDiagram(m.sequence);
}

// Every face of the value (a face, or every face under a feature or a body) and the picked face outlined.
function highlight(value, picked) {
  highlighted = new Set();
  for (const f of faces.values())
    if (value && (f.path === value || f.path.startsWith(value + '/'))) highlighted.add(f.path);
  for (const f of faces.values()) paint(f);
  if (outline) { scene.remove(outline); outline.geometry.dispose(); outline = null; }
  const face = [...faces.values()].find((f) => f.path === picked);
  if (face) {
    outline = new THREE.LineSegments(new THREE.EdgesGeometry(face.mesh.geometry, 30), outlineMaterial);
    outline.renderOrder = 10;
    scene.add(outline);
  }
  probe.highlighted = [...highlighted];
  requestRender();
}

// --- Sequence diagrams, after the first frame ----------------------------------------------
let diagramText = null;
let diagramsLoaded = false;
function loadDiagrams() {
  if (diagramsLoaded) return;
  diagramsLoaded = true;
  const s = document.createElement('script');
  s.src = `diagram.js?token=${encodeURIComponent(token)}`;
  window.addEventListener('vok-diagram-ready', () => { if (diagramText) showDiagram(diagramText); });
  document.head.append(s);
}
let diagramSerial = 0;
async function showDiagram(text) {
  diagramText = text;
  if (!window.vokDiagram) return;
  const serial = ++diagramSerial;
  try {
    const svg = await window.vokDiagram.render(text);
    if (serial !== diagramSerial) return;
    $('diagram').innerHTML = svg;
    $('diagram').dataset.source = text;
    probe.diagramRendered++;
  } catch (e) {
    $('diagram').textContent = `the diagram could not be drawn: ${e.message}`;
  }
}

// --- Buttons -------------------------------------------------------------------------------
$('make-agent').onclick = () => {
  send({ op: 'agent', name: $('agent-name').value.trim(), kind: $('agent-kind').value, functional: $('agent-functional').checked });
};
$('drop').onclick = () => { if ($('agents').value) send({ op: 'drop', agent: $('agents').value }); };
$('update').onclick = () => send({ op: 'update' });
$('run-command').onclick = () => {
  const part = $('command-part').value.trim();
  if ($('factories').value) send({ op: 'command', factory: $('factories').value, ...(part ? { part } : {}) });
};

// A face's centre on the screen, in client pixels: tests click there.
probe.screenPointOf = (path) => {
  const f = [...faces.values()].find((x) => x.path === path);
  if (!f) return null;
  const pos = f.mesh.geometry.getAttribute('position');
  const idx = f.mesh.geometry.getIndex();
  // The centre of the largest triangle: inside the face, unlike a centroid of a ring.
  let best = -1, point = null;
  const a = new THREE.Vector3(), b = new THREE.Vector3(), c = new THREE.Vector3();
  for (let t = 0; t < idx.count; t += 3) {
    a.fromBufferAttribute(pos, idx.getX(t)); b.fromBufferAttribute(pos, idx.getX(t + 1)); c.fromBufferAttribute(pos, idx.getX(t + 2));
    const area = new THREE.Vector3().crossVectors(b.clone().sub(a), c.clone().sub(a)).length();
    if (area > best) { best = area; point = a.clone().add(b).add(c).divideScalar(3); }
  }
  const ndc = point.project(camera);
  const r = renderer.domElement.getBoundingClientRect();
  return { x: r.left + (ndc.x + 1) / 2 * r.width, y: r.top + (1 - ndc.y) / 2 * r.height };
};
probe.send = (message) => send(message);
// A pick through a pixel as a click makes it, without the pointer's events
// (and the hover's redraw): what the host and the page take for a verdict.
probe.pickAt = (x, y) => {
  const r = rayAt({ clientX: x, clientY: y });
  probe.lastClick = performance.now();
  send({ op: 'pick', agent: $('agents').value, ray: [r.origin.x, r.origin.y, r.origin.z, r.direction.x, r.direction.y, r.direction.z] });
};
// What the page itself finds under a pixel (its hover rule), and the parts' extent.
probe.pathAt = (x, y) => {
  const h = under({ clientX: x, clientY: y });
  if (!h) return null;
  return h.kind === 'face' ? faces.get(h.id)?.path : edges.get(h.id)?.path;
};
probe.bounds = () => {
  const b = new THREE.Box3().setFromObject(group);
  return b.isEmpty() ? null : { min: b.min.toArray(), max: b.max.toArray() };
};
probe.canvasCentre = () => {
  const r = renderer.domElement.getBoundingClientRect();
  return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
};
probe.faceIds = () => Object.fromEntries([...faces.values()].map((f) => [f.path, f.id]));
probe.facePaths = () => [...faces.values()].map((f) => f.path);

resize();
connect();
