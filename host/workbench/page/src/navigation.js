// Orbit, pan and zoom around the parts, the fit to their extent, and the ray
// through a pixel: what a click sends and what the hover tests.
//   left drag: orbit around the view's centre; middle or right drag: pan;
//   wheel: zoom to the pointer (the point under it stays under it).
import * as THREE from 'three';
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';

const viewDirection = new THREE.Vector3(1, -1.4, 1).normalize();

// The scale of the camera's distance per wheel pixel (a notch is about 100).
const zoomPerPixel = 0.0015;

export class Navigation {
  // `changed`: called when the camera moved (the view must be drawn again);
  // `pointAt(ray)`: the point of the parts a ray meets first ([x, y, z]), or
  // null: the centre of a zoom.
  constructor(camera, element, changed, pointAt = () => null) {
    this.camera = camera;
    this.element = element;
    this.controls = new OrbitControls(camera, element);
    this.controls.enableDamping = false;
    // The wheel is ours (zoom to the pointer); the middle button pans.
    this.controls.enableZoom = false;
    this.controls.mouseButtons = { LEFT: THREE.MOUSE.ROTATE, MIDDLE: THREE.MOUSE.PAN, RIGHT: THREE.MOUSE.PAN };
    this.controls.addEventListener('change', changed);
    this.changed = changed;
    this.pointAt = pointAt;
    this.radius = 1;
    this.raycaster = new THREE.Raycaster();
    element.addEventListener('wheel', (e) => {
      e.preventDefault();
      const pixels = e.deltaY * (e.deltaMode === 1 ? 33 : e.deltaMode === 2 ? 400 : 1);
      // One event moves at most a factor of 4 either way (a fast wheel's burst).
      this.zoomAt(e.clientX, e.clientY, Math.exp(Math.max(-1.4, Math.min(1.4, pixels * zoomPerPixel))));
    }, { passive: false });
  }

  // Scales the camera's distance by `factor` (below 1: closer) about the
  // point under the pixel: the point of the parts there, else the point at
  // the depth of the view's centre. The camera moves along the ray through
  // that point and keeps its orientation, so every point on that ray, the
  // one under the pointer included, stays under the pointer.
  zoomAt(clientX, clientY, factor) {
    if (!(factor > 0) || !Number.isFinite(factor)) return;
    const r = this.rayAt(clientX, clientY);
    const origin = new THREE.Vector3(...r.origin), direction = new THREE.Vector3(...r.direction);
    let centre = this.pointAt(r);
    if (centre) {
      centre = new THREE.Vector3(...centre);
    } else {
      const forward = this.camera.getWorldDirection(new THREE.Vector3());
      const along = this.controls.target.clone().sub(origin).dot(forward) / direction.dot(forward);
      centre = origin.clone().addScaledVector(direction, along > 0 ? along : 1);
    }
    const scaled = (p) => p.clone().sub(centre).multiplyScalar(factor).add(centre);
    this.camera.position.copy(scaled(this.camera.position));
    this.controls.target.copy(scaled(this.controls.target));
    this.clip();
    this.controls.update();
    this.changed();
  }

  // The near and far planes for the camera's distance to its target.
  clip() {
    const distance = this.camera.position.distanceTo(this.controls.target);
    this.camera.near = distance / 100;
    this.camera.far = Math.max(distance * 100, distance + 4 * this.radius);
    this.camera.updateProjectionMatrix();
  }

  // Looks at `box` (a THREE.Box3) from the default direction, all of it in view.
  fit(box) {
    if (box.isEmpty()) return;
    const sphere = box.getBoundingSphere(new THREE.Sphere());
    const distance = sphere.radius / Math.sin(THREE.MathUtils.degToRad(this.camera.fov / 2)) * 1.1;
    this.camera.position.copy(sphere.center).addScaledVector(viewDirection, distance);
    this.radius = sphere.radius;
    this.controls.target.copy(sphere.center);
    this.clip();
    this.controls.update();
    this.changed();
  }

  // The ray through a point in client pixels: { origin: [x, y, z], direction: [x, y, z] } (mm).
  rayAt(clientX, clientY) {
    const r = this.element.getBoundingClientRect();
    const ndc = new THREE.Vector2(((clientX - r.left) / r.width) * 2 - 1, -((clientY - r.top) / r.height) * 2 + 1);
    this.raycaster.setFromCamera(ndc, this.camera);
    const { origin, direction } = this.raycaster.ray;
    return { origin: origin.toArray(), direction: direction.toArray() };
  }

  // A point of the world in client pixels.
  toScreen(point) {
    const ndc = new THREE.Vector3(...point).project(this.camera);
    const r = this.element.getBoundingClientRect();
    return { x: r.left + (ndc.x + 1) / 2 * r.width, y: r.top + (1 - ndc.y) / 2 * r.height };
  }

  // A projection of the camera as it is now, for many points: point ->
  // { x, y } in client pixels, or null for a point not in front of it.
  projector() {
    this.camera.updateMatrixWorld();
    const m = new THREE.Matrix4().multiplyMatrices(this.camera.projectionMatrix, this.camera.matrixWorldInverse).elements;
    const r = this.element.getBoundingClientRect();
    return ([x, y, z]) => {
      const w = m[3] * x + m[7] * y + m[11] * z + m[15];
      if (!(w > 0)) return null;
      const cx = (m[0] * x + m[4] * y + m[8] * z + m[12]) / w, cy = (m[1] * x + m[5] * y + m[9] * z + m[13]) / w;
      return { x: r.left + (cx + 1) / 2 * r.width, y: r.top + (1 - cy) / 2 * r.height };
    };
  }

  // The size on the screen, in pixels, of a millimetre at a point (or at a
  // distance from the camera, when `point` is null).
  pixelsPerMm(point, distance = 0) {
    if (point) distance = this.camera.position.distanceTo(new THREE.Vector3(...point));
    const height = 2 * distance * Math.tan(THREE.MathUtils.degToRad(this.camera.fov / 2));
    return this.element.getBoundingClientRect().height / Math.max(height, 1e-300);
  }

  // Calls `clicked(event)` for a press and release that did not move more than
  // a few pixels (a drag orbits).
  onClick(clicked) {
    let down = null;
    this.element.addEventListener('pointerdown', (e) => { down = { x: e.clientX, y: e.clientY }; });
    this.element.addEventListener('pointerup', (e) => {
      if (!down || Math.hypot(e.clientX - down.x, e.clientY - down.y) > 4) return;
      down = null;
      clicked(e);
    });
  }
}
