// The document drawn with three.js: one mesh per face and one line per edge,
// as the host's mesh frames give them, coloured by feature and state; the
// hovered element, the faces of an accepted value and the picked face's
// outline; the axis triad in the view's lower left corner. What lies under a
// ray is the host's pick rule (pick.js).
import * as THREE from 'three';
import { frameKind, faceState } from './protocol.js';
import { pickRay, frontFace } from './pick.js';
import { tell } from './watch.js';

// The triad's square, in pixels, at the view's lower left corner.
const triadSize = 84;

const palette = [0x7f9cc9, 0xc9a27f, 0x8fc98a, 0xc98ab8, 0x8ac4c9, 0xc9c08a, 0xa88ac9, 0xc98a8a];
const offset = { polygonOffset: true, polygonOffsetFactor: 1, polygonOffsetUnits: 1 };
const hoverMaterial = new THREE.MeshStandardMaterial({ color: 0xffd54a, roughness: 0.6, side: THREE.DoubleSide, ...offset });
const valueMaterial = new THREE.MeshStandardMaterial({ color: 0x2e7d32, roughness: 0.6, side: THREE.DoubleSide, ...offset });
const edgeMaterial = new THREE.LineBasicMaterial({ color: 0x2a3140 });
const edgeHoverMaterial = new THREE.LineBasicMaterial({ color: 0xff8f00 });
const outlineMaterial = new THREE.LineBasicMaterial({ color: 0xd81b60, depthTest: false });

export class Viewer {
  constructor(container) {
    this.container = container;
    this.renderer = new THREE.WebGLRenderer({ antialias: false });
    this.renderer.setPixelRatio(1);
    this.renderer.setClearColor(0xf7f8fa);
    container.appendChild(this.renderer.domElement);
    this.scene = new THREE.Scene();
    this.camera = new THREE.PerspectiveCamera(35, 1, 0.1, 1e6);
    this.camera.position.set(1, -1.4, 1);
    this.camera.up.set(0, 0, 1);
    this.scene.add(new THREE.HemisphereLight(0xffffff, 0x667080, 1.6));
    this.sun = new THREE.DirectionalLight(0xffffff, 1.4);
    this.scene.add(this.sun);
    this.group = new THREE.Group();
    this.scene.add(this.group);
    this.faces = new Map();        // id -> { id, path, state, feature, mesh, positions, indices, sphere }
    this.edges = new Map();        // id -> { id, path, feature, number, tolerance, faces, points, line, sphere }
    this.edgesOfFace = new Map();  // face id -> Set of edges
    this.materials = new Map();
    this.highlighted = new Set();  // face paths of the accepted value
    this.hovered = null;           // { kind, id }
    this.outline = null;
    this.complete = false;         // a whole view (or change) was received
    this.renderQueued = false;
    this.onComplete = () => {};    // after each whole view or change
    this.onRendered = () => {};    // after each drawing
    this.makeTriad();
    new ResizeObserver(() => this.resize()).observe(container);
  }

  // The model's axes as the camera sees them (its rotation only): X red,
  // Y green, Z blue, each named at its end.
  makeTriad() {
    this.triadScene = new THREE.Scene();
    this.triadCamera = new THREE.OrthographicCamera(-1.45, 1.45, 1.45, -1.45, 0.1, 10);
    const axes = [[[1, 0, 0], 0xd32f2f, 'X'], [[0, 1, 0], 0x2e7d32, 'Y'], [[0, 0, 1], 0x1565c0, 'Z']];
    for (const [d, colour, name] of axes) {
      const geometry = new THREE.BufferGeometry().setFromPoints([new THREE.Vector3(), new THREE.Vector3(...d)]);
      this.triadScene.add(new THREE.Line(geometry, new THREE.LineBasicMaterial({ color: colour })));
      const canvas = document.createElement('canvas');
      canvas.width = canvas.height = 32;
      const g = canvas.getContext('2d');
      g.fillStyle = '#' + colour.toString(16).padStart(6, '0');
      g.font = 'bold 24px sans-serif';
      g.textAlign = 'center';
      g.textBaseline = 'middle';
      g.fillText(name, 16, 17);
      const label = new THREE.Sprite(new THREE.SpriteMaterial({ map: new THREE.CanvasTexture(canvas), depthTest: false }));
      label.position.set(...d.map((v) => v * 1.22));
      label.scale.set(0.42, 0.42, 1);
      this.triadScene.add(label);
    }
  }

  drawTriad() {
    const q = this.camera.quaternion;
    this.triadCamera.position.set(0, 0, 3).applyQuaternion(q);
    this.triadCamera.quaternion.copy(q);
    this.triadCamera.updateMatrixWorld();
    const r = this.renderer;
    const size = Math.min(triadSize, r.domElement.width, r.domElement.height);
    r.autoClear = false;
    r.setScissorTest(true);
    r.setViewport(0, 0, size, size);
    r.setScissor(0, 0, size, size);
    r.clearDepth();
    r.render(this.triadScene, this.triadCamera);
    r.setScissorTest(false);
    r.setViewport(0, 0, r.domElement.width, r.domElement.height);
    r.autoClear = true;
  }

  get element() { return this.renderer.domElement; }

  resize() {
    const w = Math.max(1, this.container.clientWidth), h = Math.max(1, this.container.clientHeight);
    this.renderer.setSize(w, h, false);
    this.camera.aspect = w / h;
    this.camera.updateProjectionMatrix();
    this.requestRender();
  }

  requestRender() {
    if (this.renderQueued) return;
    this.renderQueued = true;
    requestAnimationFrame(() => {
      this.renderQueued = false;
      this.sun.position.copy(this.camera.position);
      this.renderer.render(this.scene, this.camera);
      this.drawTriad();
      tell('rendered', { complete: this.complete });
      this.onRendered();
    });
  }

  bounds() { return new THREE.Box3().setFromObject(this.group); }

  // --- Mesh frames ----------------------------------------------------------------------
  apply(frame) {
    if (frame.kind === frameKind.reset) {
      for (const id of [...this.faces.keys(), ...this.edges.keys()]) this.remove(id);
      this.complete = false;
    } else if (frame.kind === frameKind.faces) {
      tell('faces-received', frame.faces.length);
      for (const f of frame.faces) this.addFace(f);
    } else if (frame.kind === frameKind.edges) {
      for (const e of frame.edges) this.addEdge(e);
    } else if (frame.kind === frameKind.removed) {
      for (const id of frame.removed) this.remove(id);
    } else if (frame.kind === frameKind.end) {
      this.complete = true;
      tell('view-complete');
      this.onComplete();
    }
    this.requestRender();
  }

  addFace(f) {
    this.remove(f.id);
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.BufferAttribute(f.positions, 3));
    geometry.setAttribute('normal', new THREE.BufferAttribute(f.normals, 3));
    geometry.setIndex(new THREE.BufferAttribute(f.indices, 1));
    geometry.computeBoundingSphere();
    const s = geometry.boundingSphere;
    const face = { id: f.id, path: f.path, state: f.state, feature: f.feature, mesh: new THREE.Mesh(geometry),
      positions: f.positions, indices: f.indices, sphere: { center: s.center.toArray(), radius: s.radius } };
    this.faces.set(f.id, face);
    this.paint(face);
    this.group.add(face.mesh);
  }

  addEdge(e) {
    this.remove(e.id);
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.BufferAttribute(e.points, 3));
    geometry.computeBoundingSphere();
    const s = geometry.boundingSphere;
    const edge = { ...e, line: new THREE.Line(geometry, edgeMaterial), sphere: { center: s.center.toArray(), radius: s.radius } };
    this.edges.set(e.id, edge);
    for (const f of e.faces) {
      if (!this.edgesOfFace.has(f)) this.edgesOfFace.set(f, new Set());
      this.edgesOfFace.get(f).add(edge);
    }
    this.group.add(edge.line);
  }

  // Drops the face or edge `id`, if any.
  remove(id) {
    const f = this.faces.get(id);
    if (f) { this.group.remove(f.mesh); f.mesh.geometry.dispose(); this.faces.delete(id); }
    const e = this.edges.get(id);
    if (e) {
      this.group.remove(e.line);
      e.line.geometry.dispose();
      this.edges.delete(id);
      for (const face of e.faces) this.edgesOfFace.get(face)?.delete(e);
    }
    if (this.hovered && this.hovered.id === id) this.hovered = null;
  }

  // Faces whose shape stayed but whose state, path or feature changed.
  restate(changes) {
    for (const c of changes) {
      const f = this.faces.get(c.id);
      if (!f) continue;
      Object.assign(f, { state: c.state, path: c.path, feature: c.feature });
      this.paint(f);
    }
    this.requestRender();
  }

  // --- Colours --------------------------------------------------------------------------
  faceMaterial(feature, state) {
    const key = feature + ':' + state;
    if (!this.materials.has(key)) {
      const colour = state === faceState.failed ? 0xd84a3a : palette[feature % palette.length];
      const stale = state === faceState.stale;
      this.materials.set(key, new THREE.MeshStandardMaterial({
        color: colour, roughness: 0.7, metalness: 0.05, side: THREE.DoubleSide,
        transparent: stale, opacity: stale ? 0.55 : 1, ...offset,
      }));
    }
    return this.materials.get(key);
  }

  paint(face) {
    let m = this.faceMaterial(face.feature, face.state);
    if (this.highlighted.has(face.path)) m = valueMaterial;
    if (this.hovered && this.hovered.kind === 'face' && this.hovered.id === face.id) m = hoverMaterial;
    face.mesh.material = m;
  }

  paintElement(x) {
    if (!x) return;
    if (x.kind === 'face' && this.faces.has(x.id)) this.paint(this.faces.get(x.id));
    const hovered = this.hovered && this.hovered.kind === 'edge' && this.hovered.id === x.id;
    if (x.kind === 'edge' && this.edges.has(x.id)) this.edges.get(x.id).line.material = hovered ? edgeHoverMaterial : edgeMaterial;
  }

  // --- Picks ------------------------------------------------------------------------------
  // What the host's pick would take for `ray`: { kind, id } or null.
  under(ray) {
    return pickRay(ray.origin, ray.direction, this.faces.values(), (id) => this.edgesOfFace.get(id) || []);
  }

  // The point of the parts a ray meets first, [x, y, z], or null.
  hitPoint(ray) {
    return frontFace(ray.origin, ray.direction, this.faces.values())?.point ?? null;
  }

  pathOf(x) {
    if (!x) return null;
    return (x.kind === 'face' ? this.faces.get(x.id)?.path : this.edges.get(x.id)?.path) ?? null;
  }

  // Shows `x` ({ kind, id } or null) as hovered; its path as the canvas's title.
  hover(x) {
    const same = x && this.hovered && x.kind === this.hovered.kind && x.id === this.hovered.id;
    if (same || (!x && !this.hovered)) return;
    const before = this.hovered;
    this.hovered = x;
    this.paintElement(before);
    this.paintElement(x);
    this.element.title = this.pathOf(x) || '';
    this.requestRender();
  }

  // Every face of the value (a face, or every face under a feature or a
  // body) in the value's colour, and the picked face outlined.
  highlight(value, picked) {
    this.highlighted = new Set();
    for (const f of this.faces.values())
      if (value && (f.path === value || f.path.startsWith(value + '/'))) this.highlighted.add(f.path);
    for (const f of this.faces.values()) this.paint(f);
    if (this.outline) { this.scene.remove(this.outline); this.outline.geometry.dispose(); this.outline = null; }
    const face = [...this.faces.values()].find((f) => f.path === picked);
    if (face) {
      this.outline = new THREE.LineSegments(new THREE.EdgesGeometry(face.mesh.geometry, 30), outlineMaterial);
      this.outline.renderOrder = 10;
      this.scene.add(this.outline);
    }
    this.requestRender();
  }
}
