// The page's side of the protocol (docs/workbench-protocol.md): the socket,
// the messages to the host, the JSON messages and the binary mesh frames
// from it, read into plain records. Its numbers and names are the host's,
// from protocol.json.
import protocol from '../../protocol.json';
import { tell } from './watch.js';

export const { frameKind, faceState, message, op, limit } = protocol;

const magic = [...protocol.frame.magic].reduce((v, c, i) => v + c.charCodeAt(0) * 2 ** (8 * i), 0);
const decoder = new TextDecoder();

// One mesh frame: { kind, faces, edges, removed }, each face { id, state,
// feature, path, positions, normals, indices }, each edge { id, path,
// feature, number, tolerance, faces, points }. Throws on what is not a frame
// of this version.
export function readFrame(buffer) {
  const dv = new DataView(buffer);
  let at = 0;
  const u32 = () => { const v = dv.getUint32(at, true); at += 4; return v; };
  const f64 = () => { const v = dv.getFloat64(at, true); at += 8; return v; };
  const text = () => {
    const n = u32();
    const s = decoder.decode(new Uint8Array(buffer, at, n));
    at += (n + 3) & ~3;
    return s;
  };
  const floats = (n) => { const a = new Float32Array(buffer.slice(at, at + 4 * n)); at += 4 * n; return a; };
  const ints = (n) => { const a = new Uint32Array(buffer.slice(at, at + 4 * n)); at += 4 * n; return a; };
  if (u32() !== magic || u32() !== protocol.frame.version) throw new Error('not a mesh frame of this version');
  const frame = { kind: u32(), faces: [], edges: [], removed: [] };
  const count = u32();
  for (let i = 0; i < count; i++) {
    if (frame.kind === frameKind.faces) {
      const id = u32(), state = u32(), feature = u32(), path = text();
      const vc = u32(), tc = u32();
      frame.faces.push({ id, state, feature, path, positions: floats(3 * vc), normals: floats(3 * vc), indices: ints(3 * tc) });
    } else if (frame.kind === frameKind.edges) {
      const id = u32(), path = text(), feature = u32(), number = u32(), tolerance = f64();
      const faces = ints(u32());
      frame.edges.push({ id, path, feature, number, tolerance, faces, points: floats(3 * u32()) });
    } else if (frame.kind === frameKind.removed) {
      frame.removed.push(u32());
    }
  }
  return frame;
}

// The socket to the host. `handlers`: open(), close(), frame(record),
// and one per message type (state, tree, faces, result, facts, error).
export class Connection {
  constructor(token, handlers) {
    this.token = token;
    this.handlers = handlers;
    this.socket = null;
    this.nextId = 1;
  }

  get open() { return !!this.socket && this.socket.readyState === WebSocket.OPEN; }

  connect() {
    const socket = new WebSocket(`ws://${location.host}/ws?token=${encodeURIComponent(this.token)}`);
    this.socket = socket;
    socket.binaryType = 'arraybuffer';
    socket.onopen = () => this.handlers.open();
    socket.onclose = () => this.handlers.close();
    socket.onmessage = (event) => {
      const binary = typeof event.data !== 'string';
      tell('received', { bytes: binary ? event.data.byteLength : event.data.length, binary });
      if (binary) return this.handlers.frame(readFrame(event.data));
      const m = JSON.parse(event.data);
      const known = Object.values(message).includes(m.type) && this.handlers[m.type];
      if (known) this.handlers[m.type](m);
      else if (m.error) this.handlers.error(m);
    };
  }

  // Sends one message; false when the socket is not open.
  send(m) {
    if (!this.open) return false;
    m.id = this.nextId++;
    if (m.op === op.pick || m.op === op.selectList) tell('pick-sent', m);
    this.socket.send(JSON.stringify(m));
    return true;
  }
}
