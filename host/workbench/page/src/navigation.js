// Orbit, pan and zoom around the parts, the fit to their extent, and the ray
// through a pixel: what a click sends and what the hover tests.
import * as THREE from 'three';
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';

const viewDirection = new THREE.Vector3(1, -1.4, 1).normalize();

export class Navigation {
  // `changed`: called when the camera moved (the view must be drawn again).
  constructor(camera, element, changed) {
    this.camera = camera;
    this.element = element;
    this.controls = new OrbitControls(camera, element);
    this.controls.enableDamping = false;
    this.controls.addEventListener('change', changed);
    this.changed = changed;
    this.raycaster = new THREE.Raycaster();
  }

  // Looks at `box` (a THREE.Box3) from the default direction, all of it in view.
  fit(box) {
    if (box.isEmpty()) return;
    const sphere = box.getBoundingSphere(new THREE.Sphere());
    const distance = sphere.radius / Math.sin(THREE.MathUtils.degToRad(this.camera.fov / 2)) * 1.1;
    this.camera.position.copy(sphere.center).addScaledVector(viewDirection, distance);
    this.camera.near = distance / 100;
    this.camera.far = distance * 100;
    this.camera.updateProjectionMatrix();
    this.controls.target.copy(sphere.center);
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
