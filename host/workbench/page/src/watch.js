// What the page tells whoever watches it: the test probe, which the tests
// load in their own bundle. Nothing listens in the shipped page.
const listeners = new Map();

export function watch(name, listener) {
  if (!listeners.has(name)) listeners.set(name, []);
  listeners.get(name).push(listener);
}

export function tell(name, detail) {
  for (const listener of listeners.get(name) || []) listener(detail);
}
